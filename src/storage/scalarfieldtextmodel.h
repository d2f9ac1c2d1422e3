#pragma once
#include "storage/logbase.h"
#include "toolkit/textmodel.h"

#include <string>

namespace Norvak::ModelToolkit {

// A stored text shown and edited as text: an accepted text becomes the field's
// value (written back with the record); every setText notifies.
template <class Policy = NullType> class TScalarFieldTextModel : public TTextModelAbs<Policy> {
public:
    using typename ITextModel::Validator;

    explicit TScalarFieldTextModel(Storage::TScalarField<std::string>* field, Validator* validator = nullptr)
        : TTextModelAbs<Policy>(validator), m_field(field) {}

    std::string text() const { return m_field->get(); }
    void getText(char* buffer, int size) const override { copyToBuffer(m_field->get(), buffer, size); }

    void setText(const char* typed) override {
        if (typed && this->acceptText(typed))
            m_field->ref() = typed;
        this->notifyObservers();
    }

private:
    Storage::TScalarField<std::string>* m_field;
};

} // namespace Norvak::ModelToolkit
