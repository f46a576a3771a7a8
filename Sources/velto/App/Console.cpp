/*
 * Writes single lines as UTF-8 to standard output or standard error, flushing each one at once.
 */
#include "App/Console.h"

#include <cstdio>

namespace velto::Console {

namespace {

void write(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printLine(const QString& line) {
    write(stdout, line);
}

void printError(const QString& line) {
    write(stderr, line);
}

// With no buffer, each fwrite reaches the reader without waiting for a flush.
void makeOutputUnbuffered() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

} // namespace velto::Console
