#pragma once
#include "toolkit/function.h"
#include "toolkit/observer.h"

#include <algorithm>
#include <type_traits>

namespace Norvak::ModelToolkit {

using SwToolkit::IFunction1;
using SwToolkit::IObserver;
using SwToolkit::TPublisher;

template <class T> class IValue {
public:
    virtual ~IValue() = default;
    virtual T get() const = 0;
    virtual void set(const T& v) = 0;
};

// A value that announces every proposal, taken or refused; the event carries
// only the source, observers read the value with get.
template <class T> class IValueModel : public IValue<T> {
public:
    struct Event {
        IValueModel<T>* source;
    };
    using Observer = IObserver<const Event&>;

    virtual void attach(Observer* o) = 0;
    virtual void detach(Observer* o) = 0;
    virtual bool accept(const T& v) = 0;
};

template <class T, class Policy = SwToolkit::NullType> class TValueModelAbs : public IValueModel<T> {
public:
    using typename IValueModel<T>::Event;
    using typename IValueModel<T>::Observer;

    explicit TValueModelAbs(IFunction1<bool, T>* acceptor = nullptr) : m_acceptor(acceptor) {}
    TValueModelAbs(const TValueModelAbs&) = delete;
    TValueModelAbs& operator=(const TValueModelAbs&) = delete;

    // Proposes v: stored when accepted; the observers hear of it either way.
    // There is no comparison with the current value.
    void set(const T& v) override {
        if (this->accept(v))
            store(v);
        notifyObservers();
    }

    void attach(Observer* o) override { m_publisher.subscribe(o); }
    void detach(Observer* o) override { m_publisher.unsubscribe(o); }

    // The acceptor judges a copy, so it cannot change the proposal.
    bool accept(const T& v) override { return m_acceptor ? (*m_acceptor)(T(v)) : true; }

    // Writes without asking and without notifying; only set calls it.
    virtual void store(const T& v) = 0;

    std::size_t observerCount() const { return m_publisher.count(); }

protected:
    void notifyObservers() {
        Event e{this};
        m_publisher.notify(e);
    }

private:
    TPublisher<const Event&> m_publisher;
    IFunction1<bool, T>* m_acceptor;
};

// A model that holds its own value.
template <class T, class Policy = SwToolkit::NullType> class TValueModel : public TValueModelAbs<T, Policy> {
public:
    explicit TValueModel(const T& initial = T(), IFunction1<bool, T>* acceptor = nullptr)
        : TValueModelAbs<T, Policy>(acceptor), value(initial) {}

    T get() const override { return value; }
    void store(const T& v) override {
        if (&v != &value)
            value = v;
    }

    T value;
};

// Accepts v unless v < min or v > max; both bounds inclusive, given in either
// order. A double that compares false both ways (NaN) is accepted.
template <class T> class TRangeAcceptor final : public IFunction1<bool, T> {
public:
    TRangeAcceptor(T a, T b) : min(std::min(a, b)), max(std::max(a, b)) {}
    bool operator()(T v) override { return !(min > v || v > max); }

    T min;
    T max;
};

} // namespace Norvak::ModelToolkit
