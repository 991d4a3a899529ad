#pragma once
// A purchase as the in-app purchasing package reports it, and the store's
// extensions as far as purchase reporting asks them.

#include <string>

namespace Vantorp::HyperCasual {

enum class ProductType { Consumable = 0, NonConsumable = 1, Subscription = 2 };

struct ProductDefinition {
    std::string id;               // the same in every store
    std::string storeSpecificId;  // the store's own
    ProductType type = ProductType::Consumable;
};

struct ProductMetadata {
    double localizedPrice = 0;
    std::string isoCurrencyCode;
};

struct Product {
    ProductDefinition definition;
    ProductMetadata metadata;
    std::string transactionID;
    // The store's receipt: JSON whose "Payload" text is JSON again, holding
    // the purchase data ("json") and its "signature".
    std::string receipt;
};

class IStoreExtensions {
public:
    virtual ~IStoreExtensions() = default;
    // The purchase waits for someone's approval and is not paid yet.
    virtual bool IsPurchaseDeferred(const Product& product) const = 0;
};

// The reporter of conversion values; nothing in this build turns it on, so
// every operation returns at once.
class ConversionReporter {
public:
    ConversionReporter() { instance_ = this; }
    virtual ~ConversionReporter() {
        if (instance_ == this) instance_ = nullptr;
    }
    static ConversionReporter* Instance() { return instance_; }

    virtual void UpdateConversionValue(float lifetimeRevenue) {
        if (!enabled) return;
    }
    virtual void IapPurchased(const std::string& storeProductId) {
        if (!enabled) return;
    }
    virtual void SubscriptionPurchased(const std::string& storeProductId) {
        if (!enabled) return;
    }

    bool enabled = false;

private:
    static inline ConversionReporter* instance_ = nullptr;
};

class MidCoreConversionReporter : public ConversionReporter {
public:
    void UpdateConversionValue(float) override {}
    void IapPurchased(const std::string&) override {}
    void SubscriptionPurchased(const std::string&) override {}
};

}  // namespace Vantorp::HyperCasual
