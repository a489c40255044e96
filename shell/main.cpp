#include <QTextStream>

int main()
{
    QTextStream(stdout) << "quillbox: the capture road is not built yet\n";
    return 0;
}
