#pragma once
#include "toolkit/function.h"
#include "toolkit/nulltype.h"
#include "toolkit/observer.h"
#include "toolkit/textbuffer.h"
#include "toolkit/valuemodel.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Norvak::ModelToolkit {

using SwToolkit::NullType;

// A choice among indexed entries, as a list box or combo box shows it.
class ISelection {
public:
    virtual ~ISelection() = default;
    // -1 when nothing is selected.
    virtual int selected() const = 0;
    virtual void select(int index) = 0;
    virtual int count() const = 0;
    // The entry's text, cut to the buffer; an index out of range gives the empty text.
    virtual void getText(int index, char* buffer, int size) const = 0;
};

class ISelectionModel : public ISelection {
public:
    enum : unsigned char { SELECTION_CHANGED = 0, ENTRIES_CHANGED = 1 };

    struct Event {
        ISelectionModel* source;
        // 0: the selection may have changed; 1: the entries changed.
        unsigned char kind;
    };
    using Observer = IObserver<const Event&>;

    virtual void attach(Observer* o) = 0;
    virtual void detach(Observer* o) = 0;
    virtual bool accept(int index) = 0;
};

template <class Policy = NullType> class TSelectionModelAbs : public ISelectionModel {
public:
    explicit TSelectionModelAbs(IFunction1<bool, int>* acceptor = nullptr) : m_acceptor(acceptor) {}
    TSelectionModelAbs(const TSelectionModelAbs&) = delete;
    TSelectionModelAbs& operator=(const TSelectionModelAbs&) = delete;

    void attach(Observer* o) override { m_publisher.subscribe(o); }
    void detach(Observer* o) override { m_publisher.unsubscribe(o); }
    bool accept(int index) override { return m_acceptor ? (*m_acceptor)(index) : true; }

    std::size_t observerCount() const { return m_publisher.count(); }

protected:
    void notifyObservers(unsigned char kind) {
        Event e{this, kind};
        m_publisher.notify(e);
    }

private:
    TPublisher<const Event&> m_publisher;
    IFunction1<bool, int>* m_acceptor;
};

// How a value is found among the entries of a selection. Record types that
// compare differently specialise it next to their declaration.
template <class T> struct SelectionEquality {
    static bool equal(const T& value, const T& entry) { return value == entry; }
};

// A value that is not a number matches the first entry.
template <> struct SelectionEquality<double> {
    static bool equal(double value, double entry) { return value == entry || std::isunordered(value, entry); }
};

// Presents a value model as a choice among the (value, text) entries of a
// list model. The selected index is the first entry holding the value; both
// models must outlive the selection model.
template <class T>
class TMutableValueSelectionModel
    : public TSelectionModelAbs<NullType>,
      public IObserver<const typename IValueModel<T>::Event&>,
      public IObserver<const typename IValueModel<std::vector<std::pair<T, std::string>>>::Event&> {
public:
    using Entry = std::pair<T, std::string>;
    using Entries = std::vector<Entry>;
    using ValueEvent = typename IValueModel<T>::Event;
    using ListEvent = typename IValueModel<Entries>::Event;

    TMutableValueSelectionModel(IValueModel<T>* valueModel, IValueModel<Entries>* listModel)
        : m_valueModel(valueModel), m_listModel(listModel), m_entries(listModel->get()) {
        syncIndex();
        m_valueModel->attach(this);
        m_listModel->attach(this);
    }

    ~TMutableValueSelectionModel() override {
        m_listModel->detach(this);
        m_valueModel->detach(this);
    }

    int selected() const override { return m_selectedIndex; }
    int count() const override { return static_cast<int>(m_entries.size()); }

    void getText(int index, char* buffer, int size) const override {
        if (index < 0 || index >= count())
            copyToBuffer({}, buffer, size);
        else
            copyToBuffer(m_entries[index].second, buffer, size);
    }

    // Sets the value model to the entry's value; an index out of range is ignored.
    void select(int index) override {
        const int old = m_selectedIndex;
        if (static_cast<unsigned>(index) < m_entries.size() && accept(index)) {
            m_selectedIndex = index;
            // A copy: the value model's observers may replace the entries.
            const T value = m_entries[index].first;
            m_valueModel->set(value);
        }
        if (m_selectedIndex != old)
            notifyObservers(SELECTION_CHANGED);
    }

    // Replaces the own copy of the entries; the list model is left as it is.
    void setItems(const Entries& entries) {
        m_entries = entries;
        syncIndex();
        notifyObservers(ENTRIES_CHANGED);
    }

    void syncIndex() {
        m_selectedIndex = -1;
        const T value = m_valueModel->get();
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (SelectionEquality<T>::equal(value, m_entries[i].first)) {
                m_selectedIndex = static_cast<int>(i);
                return;
            }
        }
    }

    const Entries& entries() const { return m_entries; }

protected:
    virtual void onValueChanged(const ValueEvent&) {
        syncIndex();
        notifyObservers(SELECTION_CHANGED);
    }

    virtual void onItemsChanged(const ListEvent& e) {
        m_entries = e.source->get();
        syncIndex();
        notifyObservers(ENTRIES_CHANGED);
    }

private:
    void notify(const ValueEvent& e) override { onValueChanged(e); }
    void notify(const ListEvent& e) override { onItemsChanged(e); }

    IValueModel<T>* m_valueModel;
    IValueModel<Entries>* m_listModel;
    Entries m_entries;
    int m_selectedIndex = -1;
};

} // namespace Norvak::ModelToolkit
