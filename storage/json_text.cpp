#include "json_text.h"

#include "posix_io.h"

#include <array>
#include <cstdint>
#include <fcntl.h>

namespace storage {

namespace {

// Scalars and keys go through nlohmann so that both layouts escape alike.
std::string dump_scalar(const Json &value)
{
    return value.dump(-1, ' ', true);
}

void append_one_line(std::string &out, const Json &value)
{
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (!first)
                out += ", ";
            first = false;
            out += dump_scalar(Json(member.key()));
            out += ": ";
            append_one_line(out, member.value());
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json &element : value) {
            if (!first)
                out += ", ";
            first = false;
            append_one_line(out, element);
        }
        out += ']';
    } else {
        out += dump_scalar(value);
    }
}

} // namespace

std::string read_text_file(const std::filesystem::path &path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw_errno(errno, path);
    std::string text;
    std::array<char, std::size_t { 64 } * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw_errno(errno, path);
        }
        if (got == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (fd.close() != 0)
        throw_errno(errno, path);
    return text;
}

Json parse_json(std::string_view text)
{
    return Json::parse(text);
}

std::string dump_indented(const Json &value)
{
    return value.dump(2, ' ', true);
}

std::string dump_one_line(const Json &value)
{
    std::string out;
    append_one_line(out, value);
    return out;
}

bool is_true(const Json &value)
{
    using Type = Json::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded:
        return false;
    case Type::boolean:
        return value.get<bool>();
    case Type::number_integer:
        return value.get<std::int64_t>() != 0;
    case Type::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case Type::number_float:
        return value.get<double>() != 0.0;
    case Type::string:
        return !value.get_ref<const std::string &>().empty();
    case Type::array:
    case Type::object:
        return !value.empty();
    case Type::binary:
        return !value.get_binary().empty();
    }
    return true;
}

} // namespace storage
