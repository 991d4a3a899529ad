/*
 * Turns the views carried by a log call into text, at the moment an output needs it.
 */
#include "sdk/core/FilteredLogger/MessageArgs.h"

namespace Quorvane::FilteredLogger {

std::string LogMessage::Build() const {
    if (!isValue_) return std::string(text_);
    return value_.ToString(*rt::Culture::Current());
}

std::string MessageArgs::GetMessage() const {
    std::string out;
    AppendMessage(out);
    return out;
}

void MessageArgs::AppendMessage(std::string& out) const {
    // With zero arguments "{0}" comes out as "{0}"; the array form goes through the formatter even
    // when its span is empty.
    if (argsCount_ != ArrayForm && (argsCount_ < 1 || argsCount_ > 3)) {
        out.append(format_);
        return;
    }
    auto culture = rt::Culture::Current();
    auto args = argsCount_ == ArrayForm ? parameters_ : std::span(args_, size_t(argsCount_));
    rt::CompositeFormatTo(out, *culture, format_, args);
}

}  // namespace Quorvane::FilteredLogger
