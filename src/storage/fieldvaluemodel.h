#pragma once
#include "storage/logbase.h"
#include "toolkit/valuemodel.h"

#include <vector>

namespace Norvak::ModelToolkit {

// A value model over one stored field: reading loads the field on first use,
// setting writes the field (loading it first) and marks it changed. Nothing
// reaches the file before the record saves or goes away.
template <class T> class TScalarFieldValueModel : public TValueModelAbs<T> {
public:
    explicit TScalarFieldValueModel(Storage::TScalarField<T>* field, IFunction1<bool, T>* acceptor = nullptr)
        : TValueModelAbs<T>(acceptor), m_field(field) {}

    T get() const override { return m_field->get(); }
    void store(const T& v) override {
        T& target = m_field->ref();
        if (&target != &v)
            target = v;
    }

private:
    Storage::TScalarField<T>* m_field;
};

template <class T> class TVectorFieldValueModel : public TValueModelAbs<std::vector<T>> {
public:
    explicit TVectorFieldValueModel(Storage::TVectorField<T>* field,
                                    IFunction1<bool, std::vector<T>>* acceptor = nullptr)
        : TValueModelAbs<std::vector<T>>(acceptor), m_field(field) {}

    std::vector<T> get() const override { return m_field->get(); }
    void store(const std::vector<T>& v) override {
        std::vector<T>& target = m_field->ref();
        if (&target != &v)
            target = v;
    }

private:
    Storage::TVectorField<T>* m_field;
};

} // namespace Norvak::ModelToolkit
