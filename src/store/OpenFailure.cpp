#include "OpenFailure.h"

#include "ServerAddress.h"
#include "fb/EngineError.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <ibase.h>
#include <initializer_list>

namespace store {

namespace {

bool holdsAny(const std::vector<long>& codes, std::initializer_list<long> wanted) {
    return std::any_of(codes.begin(), codes.end(), [&](long c) {
        return std::find(wanted.begin(), wanted.end(), c) != wanted.end();
    });
}

} // namespace

OpenFailure classifyEngineFailure(const std::vector<long>& codes, int osError) {
    // What failed matters less than why: these come with any operation's codes.
    if (osError == ENOSPC || osError == EDQUOT)
        return OpenFailure::DiskFull;
    if (osError == ENOMEM || holdsAny(codes, {isc_virmemexh}))
        return OpenFailure::OutOfMemory;
    // A server's answers come first: a refused connection also carries the system's error.
    if (holdsAny(codes, {isc_login}))
        return OpenFailure::LoginRefused;
    if (holdsAny(codes, {isc_wirecrypt_incompatible}))
        return OpenFailure::WireCryptRefused;
    if (holdsAny(codes, {isc_network_error, isc_net_connect_err, isc_net_lookup_err}))
        return OpenFailure::ServerUnreachable;
    if (holdsAny(codes, {isc_no_priv}))
        return OpenFailure::NoRights;
    // The system's own answer is the clearest: the engine adds it to every file error.
    switch (osError) {
    case ENOENT:
    case ENOTDIR:
        return OpenFailure::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenFailure::NoPermission;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return OpenFailure::InUse;
    case EISDIR:
        return OpenFailure::NotADatabase;
    case EIO:
        return OpenFailure::Damaged;
    default:
        break;
    }
    if (holdsAny(codes, {isc_lock_timeout, isc_lock_conflict, isc_shutdown}))
        return OpenFailure::InUse;
    // "already opened with engine instance, incompatible with current": another program's
    // engine holds the file.
    if (holdsAny(codes, {isc_already_opened}))
        return OpenFailure::InUse;
    if (holdsAny(codes, {isc_bad_db_format, isc_wrong_ods}))
        return OpenFailure::NotADatabase;
    // A file shorter than a database's header: "File size is less than expected".
    if (codes.size() == 2 && codes[0] == isc_io_error && codes[1] == isc_random)
        return OpenFailure::NotADatabase;
    if (holdsAny(codes, {isc_db_corrupt, isc_badpagtyp, isc_bug_check, isc_io_read_err,
                         isc_page_type_err, isc_bad_checksum}))
        return OpenFailure::Damaged;
    // A database without the project's tables or columns.
    if (holdsAny(codes, {isc_dsql_relation_err, isc_dsql_field_err}))
        return OpenFailure::NotAProject;
    // "validation error for column ...", or a CHECK constraint another program added.
    if (holdsAny(codes, {isc_not_valid, isc_check_constraint}))
        return OpenFailure::ValueRefused;
    return OpenFailure::Other;
}

OpenFailure classifyOpenFailure(const std::exception& e) {
    if (const auto* engine = dynamic_cast<const fb::EngineError*>(&e))
        return classifyEngineFailure(engine->codes(), engine->osError());
    return OpenFailure::Other;
}

QString saveFailureText(const fb::EngineError& e) {
    const OpenFailure kind = classifyEngineFailure(e.codes(), e.osError());
    if (kind != OpenFailure::DiskFull && kind != OpenFailure::OutOfMemory &&
        kind != OpenFailure::ValueRefused)
        return e.text();
    return openFailureReason(kind) + QStringLiteral(" Изменения не сохранены.\n") + e.text();
}

QString openFailureReason(OpenFailure kind, const QString& project) {
    // A local file is attached as the database's owner, whom no SQL right is refused: the
    // engine's "no permission for read-write access" is the file's own.
    if (kind == OpenFailure::NoRights && !project.isEmpty() && !isServerName(project))
        return QStringLiteral("Файл проекта «%1» доступен только для чтения, а программе нужно "
                              "записывать в него.")
            .arg(QDir::toNativeSeparators(project));
    return openFailureReason(kind);
}

QString openFailureReason(OpenFailure kind) {
    switch (kind) {
    case OpenFailure::Missing:
        return QStringLiteral("Файл или папка не существует.");
    case OpenFailure::NoPermission:
        return QStringLiteral("Нет прав на чтение или запись файла.");
    case OpenFailure::InUse:
        return QStringLiteral("Файл открыт другой программой.");
    case OpenFailure::NotADatabase:
        return QStringLiteral("Файл не является базой данных или повреждён.");
    case OpenFailure::Damaged:
        return QStringLiteral("Файл проекта повреждён.");
    case OpenFailure::NotAProject:
        return QStringLiteral("Файл не является проектом этой программы.");
    case OpenFailure::LoginRefused:
        return QStringLiteral("Сервер не принял имя пользователя или пароль.");
    case OpenFailure::ServerUnreachable:
        return QStringLiteral("Сервер не отвечает: проверьте имя сервера, порт и сеть.");
    case OpenFailure::NoRights:
        return QStringLiteral("У пользователя сервера нет прав на этот проект.");
    case OpenFailure::WireCryptRefused:
        return QStringLiteral("Сервер не шифрует соединение, и программа не передаёт ему данные "
                              "открытым текстом; включите шифрование на сервере или разрешите "
                              "работу без него ключом WireCrypt=Enabled в разделе [Server] "
                              "файла zor.ini.");
    case OpenFailure::DiskFull:
        return QStringLiteral("На диске не хватает места.");
    case OpenFailure::OutOfMemory:
        return QStringLiteral("Не хватает памяти.");
    case OpenFailure::ValueRefused:
        return QStringLiteral("Файл проекта не принял значение: в нём добавлено ограничение на "
                              "столбец.");
    case OpenFailure::None:
    case OpenFailure::Other:
        break;
    }
    return {};
}

} // namespace store
