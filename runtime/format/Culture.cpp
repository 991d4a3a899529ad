/*
 * Serves shared, immutable culture objects and keeps the process-wide current one. The named
 * cultures are built once from a static table at the first named lookup, so later lookups hand out
 * the same objects; the invariant one is built apart from them. The current culture sits in a slot
 * guarded by a mutex, beside a change counter that SetCurrent raises. Current compares that
 * counter with its thread's copy and goes to the slot only when the two differ.
 */
#include "runtime/format/Culture.h"
#include "runtime/core/Utf.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace rt {

namespace {

// Two bytes in UTF-8, so a separator has to be appended as a string and cannot be held in one
// char.
const char* const kNbsp = "\xC2\xA0";
const char* const kEuro = "\xE2\x82\xAC";

struct Row {
    const char* name;
    const char* lang;
    const char* decimal;
    const char* group;
    const char* currency;
};

// Separators as the platform's culture data has them.
const Row kRows[] = {
    {"en", "en", ".", ",", "\xC2\xA4"},       {"en-US", "en", ".", ",", "$"},
    {"en-GB", "en", ".", ",", "\xC2\xA3"},    {"de", "de", ",", ".", kEuro},
    {"de-DE", "de", ",", ".", kEuro},         {"fr", "fr", ",", kNbsp, kEuro},
    {"fr-FR", "fr", ",", kNbsp, kEuro},       {"es", "es", ",", ".", kEuro},
    {"es-ES", "es", ",", ".", kEuro},         {"it", "it", ",", ".", kEuro},
    {"it-IT", "it", ",", ".", kEuro},         {"nl", "nl", ",", ".", kEuro},
    {"nl-NL", "nl", ",", ".", kEuro},         {"pt", "pt", ",", ".", "R$"},
    {"pt-BR", "pt", ",", ".", "R$"},          {"pt-PT", "pt", ",", kNbsp, kEuro},
    {"pl", "pl", ",", kNbsp, "z\xC5\x82"},    {"pl-PL", "pl", ",", kNbsp, "z\xC5\x82"},
    {"ru", "ru", ",", kNbsp, "\xE2\x82\xBD"}, {"ru-RU", "ru", ",", kNbsp, "\xE2\x82\xBD"},
    {"tr", "tr", ",", ".", "\xE2\x82\xBA"},   {"tr-TR", "tr", ",", ".", "\xE2\x82\xBA"},
    {"ja", "ja", ".", ",", "\xC2\xA5"},       {"ja-JP", "ja", ".", ",", "\xC2\xA5"},
    {"ko", "ko", ".", ",", "\xE2\x82\xA9"},   {"ko-KR", "ko", ".", ",", "\xE2\x82\xA9"},
    {"zh", "zh", ".", ",", "\xC2\xA5"},       {"zh-CN", "zh", ".", ",", "\xC2\xA5"},
};

// Initialisation of a local static is thread-safe and the list is not changed afterwards, so
// readers need no lock. Fields that Row lacks, such as the negative sign, keep the CultureData
// defaults.
const std::vector<std::shared_ptr<const Culture>>& Table() {
    static const std::vector<std::shared_ptr<const Culture>> table = [] {
        std::vector<std::shared_ptr<const Culture>> t;
        for (const Row& r : kRows) {
            CultureData d;
            d.name = r.name;
            d.twoLetterLanguage = r.lang;
            d.decimalSeparator = r.decimal;
            d.groupSeparator = r.group;
            d.currencySymbol = r.currency;
            t.push_back(std::make_shared<const Culture>(std::move(d)));
        }
        return t;
    }();
    return table;
}

// A mutex rather than std::atomic<std::shared_ptr>: libstdc++ 12 guards that
// with a lock bit ThreadSanitizer cannot see, and reads here are rare (once
// per formatting call).
struct CurrentSlot {
    std::mutex mutex;
    std::shared_ptr<const Culture> culture = Culture::InvariantPtr();
};
CurrentSlot& Slot() {
    static CurrentSlot slot;
    return slot;
}

// Each thread keeps the culture it last read, with the count of changes it
// was read at, so a formatting call takes no lock while nobody sets one.
std::atomic<uint64_t> gChanges{1};
struct ThreadCopy {
    // Starts below the first value of gChanges, so a thread's first read goes to the slot instead
    // of returning the null culture below.
    uint64_t changes = 0;
    std::shared_ptr<const Culture> culture;
};
thread_local ThreadCopy tCopy;

}  // namespace

std::shared_ptr<const Culture> Culture::InvariantPtr() {
    static const std::shared_ptr<const Culture> invariant = [] {
        CultureData d;
        d.twoLetterLanguage = "iv";
        return std::make_shared<const Culture>(std::move(d));
    }();
    return invariant;
}

// The reference stays valid because the static pointer in InvariantPtr keeps the object alive.
const Culture& Culture::Invariant() {
    return *InvariantPtr();
}

std::shared_ptr<const Culture> Culture::Find(std::string_view name) {
    if (name.empty()) return InvariantPtr();
    for (const auto& c : Table())
        if (rt::EqualsIgnoreCase(c->Name(), name)) return c;
    return nullptr;
}

std::shared_ptr<const Culture> Culture::Current() {
    ThreadCopy& copy = tCopy;
    if (copy.changes == gChanges.load(std::memory_order_acquire)) return copy.culture;
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // Relaxed is enough here: SetCurrent raises the counter under the same mutex, so this count
    // and the culture copied next belong together.
    copy.changes = gChanges.load(std::memory_order_relaxed);
    copy.culture = slot.culture;
    return copy.culture;
}

void Culture::SetCurrent(std::shared_ptr<const Culture> culture) {
    if (!culture) culture = InvariantPtr();
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.culture.swap(culture);  // the old one is released outside the lock
    // Raised while the lock is still held, so no reader can pair the new culture with the old
    // count. A thread that has not yet seen the change returns its older copy, which its own
    // pointer keeps alive.
    gChanges.fetch_add(1, std::memory_order_release);
}

}  // namespace rt
