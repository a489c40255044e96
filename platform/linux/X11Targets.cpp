/*
 * Reads a TARGETS reply as packed 32-bit atoms in host byte order and returns their names.
 * Trailing bytes short of a whole atom are ignored, and atoms without a name are skipped.
 */
#include "platform/linux/X11Targets.h"

#include "platform/linux/X11Connection.h"

#include <cstring>

QStringList X11Targets::names(const QByteArray& targetsReply)
{
    QStringList names;
    if (!X11Connection::get()) {
        return names;
    }
    const qsizetype count = targetsReply.size() / qsizetype(sizeof(quint32));
    for (qsizetype i = 0; i < count; ++i) {
        quint32 atom = 0;
        std::memcpy(&atom, targetsReply.constData() + i * sizeof(quint32), sizeof(atom));
        const QByteArray name = X11Connection::atomName(atom);
        if (!name.isEmpty()) {
            names.append(QString::fromLatin1(name));
        }
    }
    return names;
}
