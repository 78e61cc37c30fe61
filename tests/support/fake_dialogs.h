/*
 * Implements ui::Dialogs by logging each request in asked and popping the next scripted answer
 * from a queue. The open and save dialogs share file_answers, so answers are taken in the order
 * those dialogs open, whatever their kind. Colour dialogs use color_answers, and error boxes
 * consume nothing.
 */
#pragma once

#include "dialogs.h"

#include <QString>

#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// Answers the standard dialogs from a script and records what was asked.
// A dialog with no scripted answer fails the test through an exception.
class FakeDialogs final : public ui::Dialogs
{
public:
    struct Asked
    {
        std::string kind; // "open", "save", "color" or "error"
        QString title;
        QString detail; // folder, initial name, initial colour or message
        QWidget *parent;
    };

    std::deque<std::optional<std::filesystem::path>> file_answers;
    std::deque<std::optional<QString>> color_answers;
    std::vector<Asked> asked;

    std::optional<std::filesystem::path> open_json(
        QWidget *parent, const QString &title, const std::filesystem::path &dir) override
    {
        asked.push_back({ "open", title, QString::fromStdString(dir.string()), parent });
        return next(file_answers);
    }
    std::optional<std::filesystem::path> save_json(QWidget *parent, const QString &title,
        const std::filesystem::path &dir, const QString &initial_name) override
    {
        // The detail joins the folder and the initial name into one path.
        asked.push_back({ "save", title,
            QString::fromStdString((dir / initial_name.toStdString()).string()), parent });
        return next(file_answers);
    }
    std::optional<QString> choose_color(
        QWidget *parent, const QString &initial, const QString &title) override
    {
        asked.push_back({ "color", title, initial, parent });
        return next(color_answers);
    }
    void show_error(QWidget *parent, const QString &title, const QString &message) override
    {
        // Error boxes need no answer, so they are only recorded.
        asked.push_back({ "error", title, message, parent });
    }

    // The recorded error boxes, in the order they were shown.
    std::vector<Asked> errors() const
    {
        std::vector<Asked> found;
        for (const Asked &a : asked)
            if (a.kind == "error")
                found.push_back(a);
        return found;
    }

private:
    template <typename T> static T next(std::deque<T> &answers)
    {
        // An exhausted queue throws and nothing is popped; the request is already in asked.
        if (answers.empty())
            throw std::logic_error("a dialog was opened that the test did not expect");
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

} // namespace test_support
