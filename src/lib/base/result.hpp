#pragma once

// Errors travel as values: a command, a store operation or a tool either
// yields its value or one text meant for the user.

#include <string>
#include <utility>
#include <variant>

namespace orvik {

struct Error {
    std::string message;
    // A stable name of the kind of failure, so that a caller can word it in
    // its own language; empty where the text is all there is. Every code is
    // declared, with its text, in error_codes.hpp.
    std::string code = {};
    // The variable part of `message` (a system's text after a fixed prefix).
    std::string detail = {};
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <typename T>
class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const std::string& error() const { return std::get<1>(state_).message; }
    // The whole failure, code included, for passing it on unchanged.
    const Error& failure() const { return std::get<1>(state_); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    std::variant<T, Error> state_;
};

// The result of an operation that yields nothing on success.
using Status = Result<std::monostate>;
inline Status ok_status() { return Status(std::monostate{}); }

}  // namespace orvik
