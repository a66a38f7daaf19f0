#pragma once

#include "account/cloud/CloudError.h"

#include <utility>
#include <variant>

namespace cloud {

// The outcome of a cloud call: a value, or the error that stopped it.
template <typename T> class CloudResult {
public:
    // An empty result counts as failed (some awaiting helpers need it).
    CloudResult()
        : m_state(std::in_place_index<1>, CloudError())
    {
    }
    CloudResult(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    CloudResult(CloudError error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(m_state); }
    T& value() { return std::get<0>(m_state); }
    const T* operator->() const { return &value(); }
    const T& operator*() const { return value(); }
    const CloudError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, CloudError> m_state;
};

template <> class CloudResult<void> {
public:
    CloudResult() = default;
    CloudResult(CloudError error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const CloudError& error() const { return m_error; }

private:
    CloudError m_error;
    bool m_failed = false;
};

} // namespace cloud
