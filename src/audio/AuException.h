// EAuException: the audio engine's exception, raised by every failure of the pipeline.
#pragma once

#include <stdexcept>
#include <string>

// The engine's failures carry a message text and nothing else; code that catches "any failure of
// the platform" catches std::exception, of which this is a descendant.
class EAuException : public std::runtime_error {
public:
    explicit EAuException(const std::string& Message) : std::runtime_error(Message) {}
    explicit EAuException(const char* Message) : std::runtime_error(Message) {}

    std::string Message() const { return what(); }
};
