#pragma once
#include <type_traits>
#include <utility>

namespace Norvak::SwToolkit {

// One job for a worker thread or for the GUI thread: a call with no arguments
// and no result. Jobs are deleted through this base when their receiver owns them.
class FunctorAbs {
public:
    FunctorAbs() = default;
    FunctorAbs(const FunctorAbs&) = default;
    FunctorAbs& operator=(const FunctorAbs&) = default;
    virtual ~FunctorAbs() = default;
    virtual void operator()() = 0;
};

// A call of one member function of one object; the result, if any, is dropped.
template <class Owner, class R = void> class TMemberFunctor0 final : public FunctorAbs {
public:
    using Member = R (Owner::*)();
    TMemberFunctor0(Owner* owner, Member member) : m_owner(owner), m_member(member) {}
    void operator()() override { (m_owner->*m_member)(); }

private:
    Owner* m_owner;
    Member m_member;
};

// The same with one argument stored by value and passed at each call.
template <class Owner, class R, class A> class TMemberFunctor1 final : public FunctorAbs {
public:
    using Member = R (Owner::*)(A);
    TMemberFunctor1(Owner* owner, Member member, std::remove_cvref_t<A> arg)
        : m_owner(owner), m_member(member), m_arg(std::move(arg)) {}
    void operator()() override { (m_owner->*m_member)(m_arg); }

private:
    Owner* m_owner;
    Member m_member;
    std::remove_cvref_t<A> m_arg; // a copy, also when the member takes a reference
};

} // namespace Norvak::SwToolkit
