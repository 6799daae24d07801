#pragma once
#include <QString>

// Texts the window and zor-tool both show the operator, written once for both.
namespace platform {

// Followed by the instrument's status code in eight hexadecimal digits.
inline QString linkErrorPrefix() {
    return QStringLiteral("Ошибка связи ");
}
inline QString deviceNotConnectedText() {
    return QStringLiteral("Прибор не подключен!");
}
inline QString deviceLinkFailedText() {
    return QStringLiteral("Ошибка связи с прибором!");
}
inline QString projectOpenFailedText() {
    return QStringLiteral("Не удалось открыть проект!");
}
inline QString projectCreateFailedText() {
    return QStringLiteral("Не удалось создать проект!");
}

} // namespace platform
