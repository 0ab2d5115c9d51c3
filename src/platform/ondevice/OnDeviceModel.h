#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace tavrik {

// The operating system's own language model, where a desktop offers one.
// Linux desktops do not: OnDeviceModelNone reports it unavailable and every
// caller takes its fallback. Blocking; any thread.
class OnDeviceModel {
public:
    virtual ~OnDeviceModel() = default;
    virtual bool isAvailable() = 0;
    // One request in a fresh session with `instructions` as its system text;
    // the reply untrimmed, nothing on any error.
    virtual std::optional<QString> respond(const QString& instructions, const QString& prompt) = 0;

    // The platform's model: none on this system.
    static std::shared_ptr<OnDeviceModel> system();
};

class OnDeviceModelNone final : public OnDeviceModel {
public:
    bool isAvailable() override { return false; }
    std::optional<QString> respond(const QString&, const QString&) override { return std::nullopt; }
};

// For tests: answers what the test sets and counts its requests.
class OnDeviceModelFake final : public OnDeviceModel {
public:
    bool isAvailable() override { return available; }
    std::optional<QString> respond(const QString& instructions, const QString& prompt) override
    {
        ++requests;
        lastInstructions = instructions;
        lastPrompt = prompt;
        return reply;
    }

    bool available = true;
    std::optional<QString> reply;
    int requests = 0;
    QString lastInstructions;
    QString lastPrompt;
};

inline std::shared_ptr<OnDeviceModel> OnDeviceModel::system()
{
    return std::make_shared<OnDeviceModelNone>();
}

} // namespace tavrik
