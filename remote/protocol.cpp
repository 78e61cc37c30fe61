/*
 * Turns one text frame from a remote page into a Message. It checks the size, parses a JSON
 * object, then dispatches on "type" to move, hello, restore or ping, each of which must carry
 * exactly its own keys with typed, bounded values. Anything else becomes Invalid with a short
 * reason.
 */
#include "protocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace remote {

namespace {

constexpr int FADERS = 16;
constexpr int MAX_VALUE = 255;
constexpr qsizetype MAX_TEXT = 128;

// An integer in [low, high], written as a JSON number with no fraction.
std::optional<int> whole_number(const QJsonValue &value, int low, int high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Rejects NaN, infinities, fractions and out-of-range numbers, since JSON numbers arrive as
    // doubles. For example, fader 16.0 gives 16, while 16.5 or 17 gives nothing.
    if (!std::isfinite(number) || number != std::floor(number) || number < low || number > high)
        return std::nullopt;
    return int(number);
}

std::optional<QString> short_text(const QJsonValue &value)
{
    // The limit counts QString UTF-16 code units, so 128 ASCII characters pass and 129 do not.
    if (!value.isString() || value.toString().size() > MAX_TEXT)
        return std::nullopt;
    return value.toString();
}

} // namespace

Message parse_message(const QByteArray &text)
{
    if (text.size() > MAX_MESSAGE_SIZE)
        return Invalid { QStringLiteral("too long") };
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Invalid { QStringLiteral("not a JSON object") };
    const QJsonObject message = document.object();
    // A missing or non-string type reads as an empty string and falls through to the unknown-type
    // reply.
    const QString type = message.value(QStringLiteral("type")).toString();
    // True only when every key in the object is in the list. Missing keys are caught by the value
    // checks, so together the two demand exactly those keys.
    auto only = [&](std::initializer_list<const char *> keys) {
        for (auto it = message.begin(); it != message.end(); ++it) {
            if (std::none_of(keys.begin(), keys.end(),
                    [&](const char *key) { return it.key() == QLatin1String(key); }))
                return false;
        }
        return true;
    };

    if (type == QLatin1String("move")) {
        const auto fader = whole_number(message.value(QStringLiteral("fader")), 1, FADERS);
        const auto value = whole_number(message.value(QStringLiteral("value")), 0, MAX_VALUE);
        if (!fader || !value || !only({ "type", "fader", "value" }))
            return Invalid { QStringLiteral("a move needs fader 1-16 and value 0-255") };
        return Move { *fader, *value };
    }
    if (type == QLatin1String("hello")) {
        const auto code = short_text(message.value(QStringLiteral("code")));
        if (!code || !only({ "type", "code" }))
            return Invalid { QStringLiteral("a hello needs a code") };
        return Hello { *code };
    }
    if (type == QLatin1String("restore")) {
        const auto name = short_text(message.value(QStringLiteral("name")));
        if (!name || !only({ "type", "name" }))
            return Invalid { QStringLiteral("a restore needs a snapshot name") };
        return Restore { *name };
    }
    if (type == QLatin1String("ping") && only({ "type" }))
        return Ping {};
    return Invalid { QStringLiteral("unknown message type") };
}

} // namespace remote
