#pragma once
#include <QByteArray>
#include <QString>

// What zor-tool prints. Standard output carries the results a script reads, so a line that
// cannot be written there (a full disk, a closed pipe) is a failure of the command, never a
// silent cut.
namespace zortool {

// A UTF-8 line on standard output; throws zor::Error saying why when it cannot be written.
void printOut(const QString& line);
// Bytes as they are on standard output (a CSV, an SVG for OUT "-"); throws as printOut does.
void writeOut(const QByteArray& bytes);
// A UTF-8 line on standard error (where failures are told; nothing is left to tell one of its
// own).
void printErr(const QString& line);
// The exit status once the command has ended with `status`: standard output is flushed, and
// output that could not be written makes a successful run fail (1) after saying so.
int finishOutput(int status);

} // namespace zortool
