#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace remote {

// The largest message a page may send; anything longer is dropped unread.
constexpr qsizetype MAX_MESSAGE_SIZE = 512;

// What a page may say, each checked in full before anything acts on it.
struct Hello
{
    QString code;
};
struct Move
{
    int fader = 0; // 1-16, as the page numbers them
    int value = 0; // 0-255
};
struct Restore
{
    QString name; // one of the names the server listed, nothing else
};
struct Ping
{
};
// Anything else, with why, for the log.
struct Invalid
{
    QString reason;
};

using Message = std::variant<Hello, Move, Restore, Ping, Invalid>;

Message parse_message(const QByteArray &text);

} // namespace remote
