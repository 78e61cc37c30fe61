#include "access_code.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace remote {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

} // namespace

AccessCode AccessCode::generate()
{
    QString text;
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < LENGTH; ++i)
        text += QLatin1Char(ALPHABET[random->bounded(int(sizeof ALPHABET - 1))]);
    return AccessCode(text);
}

bool AccessCode::matches(const QString &offered) const
{
    // Case does not matter to someone typing it; the comparison runs over
    // the whole length whatever differs.
    const QByteArray expected = _text.toUpper().toUtf8();
    const QByteArray given = offered.toUpper().toUtf8();
    unsigned difference = unsigned(expected.size() ^ given.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const char other = i < given.size() ? given[i] : '\0';
        difference |= unsigned(std::uint8_t(expected[i]) ^ std::uint8_t(other));
    }
    return difference == 0;
}

} // namespace remote
