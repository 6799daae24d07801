/*
 * Runs the instrument's conversations over a UsbLink and turns its little-endian replies into
 * structs, byte by byte, so host byte order plays no part. readStoredResults first calls identify
 * for commands 1 and 2 and the identity rule. It then checks the stored count, sends command 3,
 * and sends command 4 once per record, decoding each reply and handing it to the ReadOutEvents
 * callbacks. After every successful command the stop callback is asked. ask and tell wrap
 * link.command with an empty payload.
 */
#include "Protocol.h"

#include "platform/DateTime.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

// With QtWarningMsg as the default threshold, the qCDebug lines below print nothing unless logging
// rules enable this category.
Q_LOGGING_CATEGORY(lcReadOut, "zor.download", QtWarningMsg)

namespace device {

// --- Layouts -------------------------------------------------------------------------------

namespace {
// The first byte is the lowest, so the bytes 01 00 01 00 give 0x00010001, which is 65537.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void writeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The eight bytes are assembled into a 64-bit pattern lowest byte first, then copied into the
// double with memcpy, without a pointer cast.
double readDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
void writeDouble(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}
} // namespace

// Fields sit at offsets 0, 4, 8, 12 and 16. RecordCount is reinterpreted as signed, so a stored
// 0x80000000 or above comes out negative and readStoredResults rejects it.
TDeviceInfo decodeDeviceInfo(const uint8_t* bytes) {
    TDeviceInfo info;
    info.ModelSize = readU32(bytes);
    info.Reserved1 = readU32(bytes + 4);
    info.DataVersion = readU32(bytes + 8);
    info.RecordCount = static_cast<int32_t>(readU32(bytes + 12));
    info.Reserved2 = readU32(bytes + 16);
    return info;
}

void encodeDeviceInfo(const TDeviceInfo& info, uint8_t* bytes) {
    writeU32(bytes, info.ModelSize);
    writeU32(bytes + 4, info.Reserved1);
    writeU32(bytes + 8, info.DataVersion);
    writeU32(bytes + 12, static_cast<uint32_t>(info.RecordCount));
    writeU32(bytes + 16, info.Reserved2);
}

// Offsets: six one-byte time fields at 0 to 5, Number at 6 to 7, Load at 8 to 15, RatedLoad at 16
// to 19, NameLength at 20, and Name at 21 to 35, which makes 36 bytes. All 15 name bytes are
// copied whatever NameLength says.
TDeviceMsrRecord decodeMsrRecord(const uint8_t* bytes) {
    TDeviceMsrRecord r;
    r.Second = bytes[0];
    r.Minute = bytes[1];
    r.Hour = bytes[2];
    r.Day = bytes[3];
    r.Month = bytes[4];
    r.Year = bytes[5];
    r.Number = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    r.Load = readDouble(bytes + 8);
    r.RatedLoad = static_cast<int32_t>(readU32(bytes + 16));
    r.NameLength = bytes[20];
    std::memcpy(r.Name, bytes + 21, kMaxNameBytes);
    return r;
}

// Writes the same offsets decodeMsrRecord reads, so encoding a decoded record gives back the same
// 36 bytes.
void encodeMsrRecord(const TDeviceMsrRecord& r, uint8_t* bytes) {
    const uint8_t head[] = {r.Second, r.Minute, r.Hour, r.Day, r.Month, r.Year};
    std::memcpy(bytes, head, sizeof head);
    bytes[6] = static_cast<uint8_t>(r.Number);
    bytes[7] = static_cast<uint8_t>(r.Number >> 8);
    writeDouble(bytes + 8, r.Load);
    writeU32(bytes + 16, static_cast<uint32_t>(r.RatedLoad));
    bytes[20] = r.NameLength;
    std::memcpy(bytes + 21, r.Name, kMaxNameBytes);
}

// Byte 0 is dropped, so a size of 0 or 1 gives an empty model and a size of 8 gives bytes 1 to 7.
// Zero bytes are kept, so a trailing zero makes the string one byte longer and the comparison
// fails.
QByteArray modelFromReply(const uint8_t* reply, uint32_t size) {
    if (size <= 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(reply) + 1, static_cast<qsizetype>(size - 1));
}

bool isExpectedInstrument(const QByteArray& model, uint32_t dataVersion) {
    return model == QByteArray(kExpectedModel) && dataVersion == kExpectedDataVersion;
}

// value starts as the substitute, so that is what comes back unless tryEncodeDateTime writes a new
// one.
double recordDateTime(const TDeviceMsrRecord& r) {
    platform::CivilDateTime c;
    c.year = 2000 + r.Year;
    c.month = r.Month;
    c.day = r.Day;
    c.hour = r.Hour;
    c.minute = r.Minute;
    c.second = r.Second;
    c.msec = 0;
    double value = kSubstituteDateTime;
    platform::tryEncodeDateTime(c, value);
    return value;
}

QByteArray recordName(const TDeviceMsrRecord& r) {
    // A NameLength of 200 gives 15 bytes, so the copy never reads past Name.
    const auto length = std::min<uint32_t>(r.NameLength, kMaxNameBytes);
    return QByteArray(reinterpret_cast<const char*>(r.Name), static_cast<qsizetype>(length));
}

QByteArray statusText(Status status) {
    // Eight uppercase hex digits with leading zeros: 0x70000004 gives "70000004" and 5 gives
    // "00000005".
    return QByteArray::number(status, 16).toUpper().rightJustified(8, '0');
}

// --- Send and receive ----------------------------------------------------------------------

Status ask(UsbLink& link, uint32_t code, uint8_t* reply, uint32_t size, uint32_t* replied) {
    return link.command(code, nullptr, 0, reply, size, replied);
}

Status tell(UsbLink& link, uint32_t code) {
    return link.command(code, nullptr, 0, nullptr, 0);
}

// --- Conversations -------------------------------------------------------------------------

namespace {

bool stopRequested(const ReadOutEvents& events) {
    // An empty callback never stops the read-out.
    if (!events.stopRequested || !events.stopRequested())
        return false;
    qCDebug(lcReadOut) << "stop requested: the read-out ends here";
    return true;
}

// Commands 1 and 2 and the identity rule. The instrument's information when the read-out may
// go on; otherwise nothing, `status` being what the read-out ends with (0 after a stop).
std::optional<TDeviceInfo> identify(UsbLink& link, const ReadOutEvents& events, Status& status) {
    // Zeroed first because ask leaves a short reply's remaining bytes untouched, so missing
    // information fields decode as 0.
    uint8_t infoBytes[kDeviceInfoSize] = {};
    status = ask(link, CMD_GET_INFO, infoBytes, kDeviceInfoSize);
    if (status != 0 || stopRequested(events))
        return std::nullopt;
    const TDeviceInfo info = decodeDeviceInfo(infoBytes);
    qCDebug(lcReadOut).nospace() << "information: model reply " << info.ModelSize
                                 << " bytes, data version " << info.DataVersion << ", "
                                 << info.RecordCount << " results stored";

    QByteArray model;
    // Checked before the vector is allocated, so a huge ModelSize costs no memory.
    if (info.ModelSize > kMaxModelReply) {
        qCDebug(lcReadOut) << "model reply too long to be the expected model: not asked for";
        status = STATUS_WRONG_DEVICE; // not worth the allocation
        return std::nullopt;
    }
    // With ModelSize 0 command 2 is skipped, and the identity rule sees an empty model.
    if (info.ModelSize > 0) {
        std::vector<uint8_t> reply(info.ModelSize, 0);
        status = ask(link, CMD_GET_MODEL, reply.data(), info.ModelSize);
        if (status != 0 || stopRequested(events))
            return std::nullopt;
        model = modelFromReply(reply.data(), info.ModelSize);
    }
    if (!isExpectedInstrument(model, info.DataVersion)) {
        qCDebug(lcReadOut) << "not the expected instrument: model" << model.toHex(' ')
                           << "data version" << info.DataVersion;
        status = STATUS_WRONG_DEVICE;
        return std::nullopt;
    }
    return info;
}

void logRecord(int32_t index, int32_t count, const TDeviceMsrRecord& r) {
    // The stored bytes as they came, before an invalid date gets its substitute.
    qCDebug(lcReadOut).noquote().nospace()
        << "record " << index + 1 << " of " << count << ": "
        << QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", 2000 + r.Year, r.Month, r.Day, r.Hour,
                             r.Minute, r.Second)
        << ", number " << r.Number << ", load " << r.Load << ", rated load " << r.RatedLoad
        << ", name " << r.NameLength << " bytes";
}

} // namespace

ReadOutEnd readStoredResults(UsbLink& link, const ReadOutEvents& events) {
    ReadOutEnd end;
    const std::optional<TDeviceInfo> info = identify(link, events, end.status);
    if (!info)
        return end;
    // Checked before command 3, so the instrument is never put into the sequential read-out for a
    // count it cannot hold.
    if (info->RecordCount < 0 || info->RecordCount > kMaxRecordCount) {
        qCDebug(lcReadOut) << "a stored count the instrument cannot hold: nothing is asked for";
        end.status = kStatusBadRecordCount;
        return end;
    }
    const int32_t count = info->RecordCount;
    // Neither starting nor command 3 is sent; the read-out still counts as complete.
    if (count == 0) {
        end.complete = true;
        return end;
    }

    if (events.starting)
        events.starting(count);
    end.status = tell(link, CMD_BEGIN_READ);
    if (end.status != 0 || stopRequested(events))
        return end;
    uint8_t recordBytes[kMsrRecordSize] = {};
    for (int32_t i = 0; i < count; ++i) {
        if (events.reading)
            events.reading(i, count);
        uint32_t replied = 0;
        end.status = ask(link, CMD_READ_RECORD, recordBytes, kMsrRecordSize, &replied);
        // A cut record would be stitched from the one before it: the read-out cannot go on.
        if (end.status == 0 && replied < kMsrRecordSize) {
            qCDebug(lcReadOut).nospace() << "record " << i + 1 << ": only " << replied << " of "
                                         << kMsrRecordSize << " bytes came";
            end.status = kStatusShortRecord;
        }
        // A stop after a good record returns before the record is decoded, so received never sees
        // it and complete stays false.
        if (end.status != 0 || stopRequested(events))
            return end;
        const TDeviceMsrRecord record = decodeMsrRecord(recordBytes);
        // Checked first so the record text is only formatted when the category is enabled.
        if (lcReadOut().isDebugEnabled())
            logRecord(i, count, record);
        if (events.received)
            events.received(record);
    }
    end.complete = true;
    return end;
}

Status readScreen(UsbLink& link, uint8_t* picture) {
    // A short picture reply leaves the rest of `picture` as it was, since ask does not clear it.
    return ask(link, CMD_GET_SCREEN, picture, kScreenPictureSize);
}

} // namespace device
