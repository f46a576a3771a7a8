/*
 * Writes and reads the small part of the desktop-entry format that an autostart file uses.
 * autostartEntry() builds the file text: each field goes through escapeString(), and the Exec
 * field first goes through execCommand(). Reading runs the other way. mainGroup() gives the raw
 * values, and execArguments() undoes escapeString() and then the quoting that execCommand() added.
 * A program path written by autostartEntry() therefore comes back whole as the first argument.
 */
#include "Storage/DesktopEntry.h"

#include <QStringView>

namespace velto::platform::DesktopEntry {

namespace {

bool isReservedInQuotes(QChar c) {
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

} // namespace

// Only a blank at index 0 becomes \s, so " a b" gives "\sa b"; later blanks and other characters
// are copied unchanged.
QString escapeString(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            escaped += QStringLiteral("\\s");
        else
            escaped += c;
    }
    return escaped;
}

QString unescapeString(const QString& value) {
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that ends the value has nothing to escape, so "a\" stays "a\".
        if (c != u'\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == u'\\')
            text += u'\\';
        else if (next == u'n')
            text += u'\n';
        else if (next == u't')
            text += u'\t';
        else if (next == u'r')
            text += u'\r';
        else if (next == u's')
            text += u' ';
        else
            text.append(c).append(next);
    }
    return text;
}

// The result is quoted even without blanks. For example, a"b%c becomes "a\"b%%c". autostartEntry()
// then doubles that backslash when it escapes the whole value.
QString execCommand(const QString& program) {
    QString command = QStringLiteral("\"");
    for (const QChar c : program) {
        if (isReservedInQuotes(c))
            command += u'\\';
        command += c;
        // A lone % would start a field code such as %f.
        if (c == u'%')
            command += u'%';
    }
    command += u'"';
    return command;
}

// Unescapes first, then splits on blanks and tabs outside double quotes. For example, "/a b/x" -y
// gives ["/a b/x", "-y"]. A lone % such as %f is kept as text, not expanded.
std::optional<QStringList> execArguments(const QString& value) {
    const QString command = unescapeString(value);
    QStringList arguments;
    QString current;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < command.size() && isReservedInQuotes(command[i + 1])) {
                current += command[++i];
            } else if (c == u'%' && i + 1 < command.size() && command[i + 1] == u'%') {
                current += c;
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        // A run of blanks adds no empty arguments, because a word is appended only when inWord is
        // set.
        if (c == u' ' || c == u'\t') {
            if (inWord)
                arguments.append(current);
            current.clear();
            inWord = false;
        } else if (c == u'"') {
            // An opening quote starts a word by itself, so "" yields one empty argument.
            quoted = true;
            inWord = true;
        } else if (c == u'%' && i + 1 < command.size() && command[i + 1] == u'%') {
            current += c;
            inWord = true;
            ++i;
        } else {
            current += c;
            inWord = true;
        }
    }
    // An unterminated quote, as in "/a b, makes the whole value invalid; no partial list is
    // returned.
    if (quoted)
        return std::nullopt;
    if (inWord)
        arguments.append(current);
    // A value that is empty or only blanks has no program and gives nothing.
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

// Values stay raw (still escaped). A later header ends the main group, and a repeated [Desktop
// Entry] header resumes it. Splitting on \n and trimming also drops a trailing \r.
std::map<QString, QString> mainGroup(const QByteArray& text) {
    std::map<QString, QString> entries;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // The line is skipped when it has no '=' (index -1) or starts with '=', which leaves no
        // key.
        if (equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed();
        if (!key.isEmpty())
            entries.try_emplace(key, line.sliced(equals + 1).trimmed());
    }
    return entries;
}

bool isTrue(const std::optional<QString>& value) {
    // "True", "1" or a missing value all count as false.
    return value && *value == QLatin1String("true");
}

// For a program path /x"y, the Exec line holds "/x\\"y"; execArguments() unescapes that to "/x\"y"
// and returns /x"y.
QByteArray autostartEntry(const Identity& identity, const QString& program) {
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.0\n"
                                        "Name=%1\n"
                                        "GenericName=%2\n"
                                        "Comment=%3\n"
                                        "Icon=%4\n"
                                        "Exec=%5\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeString(identity.name), escapeString(identity.genericName),
                                  escapeString(identity.comment), escapeString(identity.icon),
                                  escapeString(execCommand(program)));
    return text.toUtf8();
}

} // namespace velto::platform::DesktopEntry
