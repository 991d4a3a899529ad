#include "sdk/core/FilteredLogger/MessageArgs.h"

namespace Quorvane::FilteredLogger {

std::string LogMessage::Build() const {
    if (!isValue_) return std::string(text_);
    return value_.ToString(*rt::Culture::Current());
}

std::string MessageArgs::GetMessage() const {
    auto culture = rt::Culture::Current();
    switch (argsCount_) {
        case 1:
        case 2:
        case 3:
            return rt::CompositeFormat(*culture, format_, std::span(args_, size_t(argsCount_)));
        case ArrayForm:
            return rt::CompositeFormat(*culture, format_, parameters_);
        default:
            return std::string(format_);
    }
}

}  // namespace Quorvane::FilteredLogger
