#pragma once
#include "toolkit/valuemodel.h"
#include "toolkit/verify.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <type_traits>

// Drives properties of any number of Qt objects from one value model, found
// by name through the meta-object system.
namespace Norvak::VCLToolkit {

// True when the object's class declares the property; dynamic properties do
// not count.
bool hasDeclaredProperty(const QObject* object, const char* property);

// The object's name preceded by the names of its parents, outermost first,
// joined with "->"; empty names are left out.
QString objectNamePath(const QObject* object);

// "PROPERTY NAME ERROR!\n\n<class> does not have '<property>' property.\n<path>"
QString propertyNameErrorText(const QObject* object, const char* property);

// Shows the text above through the toolkit's message box.
void reportPropertyNameError(const QObject* object, const char* property);

template <class T> class TPropertyAdapter : public ModelToolkit::IValueModel<T>::Observer {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, double> || std::is_same_v<T, bool>);

public:
    // Fills the text with what the property should show instead of the value;
    // an empty text leaves the value, which the formatter may also change
    // (a zone in percent shown in beats per minute).
    using Formatter = std::function<void(QObject* object, T& value, QString& text)>;

    struct Obj_Params {
        // A freed object turns this null and its bindings drop out.
        QPointer<QObject> object;
        QByteArray property;
        Formatter formatter;
    };

    explicit TPropertyAdapter(ModelToolkit::IValueModel<T>* model) : m_model(model) { m_model->attach(this); }
    ~TPropertyAdapter() { m_model->detach(this); }
    TPropertyAdapter(const TPropertyAdapter&) = delete;
    TPropertyAdapter& operator=(const TPropertyAdapter&) = delete;

    // Binds the property and writes the current value into it at once. A name
    // the object's class does not declare is reported and nothing is stored.
    bool add(QObject* object, const char* property, Formatter formatter = {}) {
        if (!VERIFY(object && property))
            return false;
        if (!hasDeclaredProperty(object, property)) {
            reportPropertyNameError(object, property);
            return false;
        }
        auto it = m_bindings.emplace(object, Obj_Params{object, QByteArray(property), std::move(formatter)});
        applyTo(it->second);
        return true;
    }

    // Bindings held, freed objects included until the next model change.
    std::size_t bindingCount() const { return m_bindings.size(); }

    // Writes the model's value into every binding, in the order of the
    // objects' addresses; bindings of freed objects are dropped.
    void applyAll() {
        ++m_depth;
        for (auto& [key, params] : m_bindings) {
            if (params.object.isNull())
                m_hasFreed = true;
            else
                applyTo(params);
        }
        // A property write may change the model again; entries are removed
        // only once the outermost pass is done with the map.
        if (--m_depth == 0 && m_hasFreed) {
            std::erase_if(m_bindings, [](const auto& entry) { return entry.second.object.isNull(); });
            m_hasFreed = false;
        }
    }

private:
    void notify(const typename ModelToolkit::IValueModel<T>::Event&) override { applyAll(); }

    void applyTo(Obj_Params& params) {
        T value = m_model->get();
        QString text;
        if (params.formatter)
            params.formatter(params.object.data(), value, text);
        const QVariant variant = text.isEmpty() ? QVariant::fromValue(value) : QVariant(text);
        // A value the property cannot take is a fault of the binding, not of the user.
        VERIFY(params.object->setProperty(params.property.constData(), variant));
    }

    std::multimap<QObject*, Obj_Params> m_bindings;
    ModelToolkit::IValueModel<T>* m_model;
    int m_depth = 0;
    bool m_hasFreed = false;
};

} // namespace Norvak::VCLToolkit
