#pragma once

#include <cstdint>
#include <string>
#include <utility>

// What a transport's SendCmd and GetResponse throw, by value: its code, the system's error
// number and the text of the event. The command exchange catches this one type and asks it
// which interface failed, since the operator's messages name it.
struct CRkmioError {
    virtual ~CRkmioError() = default;
    virtual bool OnSerialLine() const = 0;

    std::int32_t m_nError = 0;
    std::int32_t m_nSysError = 0;
    std::string m_strMessage;

protected:
    CRkmioError() = default;
    CRkmioError(std::int32_t error, std::int32_t sysError, std::string message)
        : m_nError(error), m_nSysError(sysError), m_strMessage(std::move(message)) {}
    CRkmioError(const CRkmioError&) = default;
    CRkmioError& operator=(const CRkmioError&) = default;
};
