#pragma once

#include <QString>

namespace remote {

// A short code, new for each start of the remote, that a page must send
// before it may do anything.
class AccessCode
{
public:
    static constexpr int LENGTH = 6;

    // From the system's random source; letters and digits that cannot be
    // mistaken for one another when typed from a screen.
    static AccessCode generate();
    explicit AccessCode(QString text) : _text(std::move(text)) { }

    const QString &text() const { return _text; }
    // Takes the same time whatever `offered` shares with the code.
    bool matches(const QString &offered) const;

private:
    QString _text;
};

} // namespace remote
