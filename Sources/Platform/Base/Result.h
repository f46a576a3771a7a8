#pragma once

#include <QString>
#include <cerrno>
#include <optional>
#include <utility>

namespace velto::platform {

/// An operation's outcome: a value, or a one-line message saying why there is none.
template <typename T> class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    static Result failure(QString message) { return Result(std::move(message), 0); }
    /// A failure caused by the system error @p systemError (an errno value).
    static Result failure(QString message, int systemError) {
        Result result(std::move(message), 0);
        result.m_systemError = systemError;
        return result;
    }
    /// The failure of @p other, message and system error alike.
    template <typename U> static Result failure(const Result<U>& other) {
        return failure(other.error(), other.systemError());
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    const QString& error() const { return m_error; }
    /// The errno value behind a failure; 0 when there is none or it is not known.
    int systemError() const { return m_systemError; }
    /// The failure came from having no file descriptor left (EMFILE, ENFILE).
    bool isOutOfDescriptors() const { return m_systemError == EMFILE || m_systemError == ENFILE; }

private:
    Result(QString message, int) : m_error(std::move(message)) {}

    std::optional<T> m_value;
    QString m_error;
    int m_systemError = 0;
};

/// Result of an operation that yields nothing but success.
struct Done {};
using Status = Result<Done>;

} // namespace velto::platform
