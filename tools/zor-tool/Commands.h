#pragma once
#include "Output.h"
#include "Records.h"
#include "analysis/Period.h"
#include "device/UsbBackend.h"
#include "platform/Error.h"
#include "platform/SharedTexts.h"
#include "store/MainDataModuleUnit.h"

#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Each zor-tool command is one row of the table in main.cpp: its name, the synopsis the usage
// text shows, a one-line summary for --help, and its handler. The synopsis also says what
// parseArguments accepts: every upper-case word is a required argument, every "[--name VALUE]"
// an option that may be given once, "[--name VALUE]..." one that may be repeated, and
// "[--name]" a switch, and "--name VALUE" (no brackets) an option that must be given once. A new
// option takes a field here and a row in the option table of Arguments.cpp.
namespace store {
class ResultCursor;
} // namespace store

namespace zortool {

constexpr int kExitUsage = 64;
constexpr int kExitScenario = 65;

struct Arguments {
    QStringList required;            // in the synopsis' order
    int32_t unit = 0;                // --unit U: the load-unit setting value
    QString scenario;                // --simulate SCENARIO: empty for the USB instrument
    uint32_t ink = 0x000000;         // --ink C, 0x00BBGGRR
    uint32_t background = 0xFFFFFF;  // --background C
    QStringList objects;             // --object NAME, each time it is given
    QSize size{1200, 800};           // --size WxH
    analysis::Period period;         // --from DATE, --to DATE
    bool lines = false;              // --lines
    bool histogram = false;          // --histogram
    bool control = false;            // --control
    std::optional<double> low, high; // --low X, --high Y: a limit in --unit
    QString lowText, highText;       // X and Y as typed: their decimals are checked in --unit
    bool clear = false;              // --clear
    bool readOnly = false;           // --read-only
    Format format = Format::Tsv;     // --format tsv|csv|json
};

using Handler = int (*)(const Arguments& args);

struct Command {
    const char* name;
    const char* synopsis; // UTF-8
    const char* summary;  // UTF-8, one line
    Handler run;
};

// What the command line holds once QCommandLineParser has read it: the options as given, in
// order, and the positional arguments, the command's name first.
struct CommandLine {
    QList<std::pair<QString, QString>> options; // "--name" and its value ("" for a switch)
    QStringList positional;
    bool help = false;
    bool version = false;
};

// Reads the whole command line (without the program's name) with every option any command
// takes; nothing, after printing why, when it cannot be read (an unknown option, a missing
// value).
std::optional<CommandLine> readCommandLine(const QStringList& args);
// Checks the command line against the command's synopsis and reads the values; nothing, after
// printing why, when the use is wrong. --user is accepted by every command.
std::optional<Arguments> parseArguments(const char* synopsis, const CommandLine& line);
// The options part of --help: each option with its value's name and what it does.
QString optionsHelp();

// Opens the project as the program does, after the same trial in a limited child process (a
// local file); prints why not on failure. A project on a server (HOST[/PORT]:PATH) is opened as
// the user of --user or ISC_USER, with the password of ISC_PASSWORD or, on a terminal, typed at
// a prompt.
bool openProject(TMainDataModule& store, const QString& path);
// Prints a failed create or open: the text, the reason's sentence, then the engine's text.
// `project`: the file or server name tried, which the reason may name.
void printFailure(const QString& text, TMainDataModule::OpenFailure kind, const QString& details,
                  const QString& project = {});
// Sets the server login for a server name; false (after saying why) when there is none.
bool prepareServerLogin(TMainDataModule& store, const QString& name);

// Gives the terminal its echo back if a password prompt took it away. Safe in a signal handler,
// for a command that ends on Ctrl+C at the prompt.
void restoreTerminal() noexcept;

// Opens the project named first, sets --unit, runs `work` and closes the project. An error
// thrown by `work` or by the closing commit is printed and gives 1, as does a failed open.
// Without `readResults` the results are not read at the open: `work` reads them forward
// (TMainDataModule::ReadResults), so that a listing holds one row, not the project.
int withProject(const Arguments& args, const std::function<int(TMainDataModule&)>& work,
                bool readResults = true);

// Refuses (throws, saying `reason`) an output file that is the project itself: writing it
// would destroy the results being read.
void refuseProjectAsOutput(const QString& project, const QString& out, const QString& reason);

// An error's text as the tool prints it.
QString errorText(const zor::Error& e);

// The instrument of this run: the scenario's simulated one with --simulate, else the USB one.
// Nothing, after printing why, when the scenario cannot be read (exit kExitScenario).
std::optional<std::unique_ptr<device::UsbBackend>> instrumentBackend(const Arguments& args);

int cmdCreate(const Arguments& args);
int cmdGrant(const Arguments& args);
int cmdCheck(const Arguments& args);
int cmdList(const Arguments& args);
int cmdImport(const Arguments& args);
int cmdExportCsv(const Arguments& args);
int cmdExportPdf(const Arguments& args);
int cmdScreenshot(const Arguments& args);
int cmdStats(const Arguments& args);
int cmdChart(const Arguments& args);
int cmdLimits(const Arguments& args);
int cmdVerdicts(const Arguments& args);
int cmdCertificate(const Arguments& args);

// Says why the use is wrong, then the usage; answers kExitUsage.
int wrongUse(const QString& why);

// Prints every result in the grid's order in --format: `list`, and `verdicts` when the tsv
// line carries the verdict.
int printResults(const Arguments& args, bool verdictInTsv);
// A limit in `unit` as csv and json write it (`limits`, `stats`): the number as entered in
// that unit, else the converted one as the grid shows a load; none without the limit.
Value limitNumber(const std::optional<store::LimitValue>& limit, int32_t unit);

// OUT "-": the command writes to standard output instead of a file.
inline bool isStandardOutput(const QString& out) {
    return out == QLatin1String("-");
}

} // namespace zortool
