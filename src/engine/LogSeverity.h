#pragma once

#include <QString>

#include <array>
#include <optional>

// Severity of one log line, inferred from its text.
enum class LogSeverity { fatal, error, warning, notice, deprecated, info, debug, unknown };

namespace LogSeverities {

// Every case, in declaration order.
constexpr std::array<LogSeverity, 8> all = {
    LogSeverity::fatal, LogSeverity::error, LogSeverity::warning, LogSeverity::notice,
    LogSeverity::deprecated, LogSeverity::info, LogSeverity::debug, LogSeverity::unknown,
};

// The lowercase name of the case ("fatal", ...).
QString text(LogSeverity severity);

// The case whose name is exactly `text`, or none.
std::optional<LogSeverity> fromText(const QString& text);

// First matching substring of a fixed list decides; see LogSeverity.cpp.
LogSeverity classify(const QString& line);

} // namespace LogSeverities

size_t qHash(LogSeverity severity, size_t seed = 0) noexcept;
