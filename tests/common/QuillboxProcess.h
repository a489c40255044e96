#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The built `quillbox` executable run as a separate process in the test's environment (its
// XDG folders, display and session bus), with every log category on and its log collected.
class QuillboxProcess {
public:
    QuillboxProcess();
    ~QuillboxProcess(); // kills it if it still runs
    QuillboxProcess(const QuillboxProcess&) = delete;
    QuillboxProcess& operator=(const QuillboxProcess&) = delete;

    static QString executablePath();

    // Starts it and waits until it watches the clipboard.
    bool start();
    // Starts it without waiting for anything.
    bool launch();
    // Sets a variable of its environment; before it starts.
    void setEnvironmentValue(const QString& name, const QString& value);
    bool isRunning() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }

    // The log lines so far.
    QStringList lines();
    int count(const QString& fragment);
    // Waits until at least `atLeast` log lines hold `fragment`.
    bool waitForCount(const QString& fragment, int atLeast, int timeoutMs = 5000);

    // Sends the signal and waits for the end; answers whether it ended with exit code 0.
    bool quitWith(int signal, int timeoutMs = 5000);
    // Waits for it to end by itself; answers whether it ended normally in time.
    bool waitForExit(int timeoutMs = 5000);
    int exitCode() const { return process_.exitCode(); }
    // SIGKILL, and waits for the end.
    void killHard();

private:
    QProcess process_;
    QByteArray log_;
};
