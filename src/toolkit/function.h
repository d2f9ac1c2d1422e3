#pragma once

namespace Norvak::SwToolkit {

// Callable interfaces of fixed signature. Holders keep a plain pointer and never
// delete through it; the binder lives as long as the object that owns it.
template <class R> class IFunction0 {
public:
    virtual R operator()() = 0;

protected:
    ~IFunction0() = default;
};

template <class R, class A> class IFunction1 {
public:
    virtual R operator()(A a) = 0;

protected:
    ~IFunction1() = default;
};

template <class R, class A, class B> class IFunction2 {
public:
    virtual R operator()(A a, B b) = 0;

protected:
    ~IFunction2() = default;
};

// Member-function binders: call the bound member on the bound owner.
template <class Owner, class R> class TMemberFunction0 final : public IFunction0<R> {
public:
    using Member = R (Owner::*)();
    TMemberFunction0(Owner* owner, Member member) : m_owner(owner), m_member(member) {}
    R operator()() override { return (m_owner->*m_member)(); }

private:
    Owner* const m_owner;
    const Member m_member;
};

template <class Owner, class R, class A> class TMemberFunction1 final : public IFunction1<R, A> {
public:
    using Member = R (Owner::*)(A);
    TMemberFunction1(Owner* owner, Member member) : m_owner(owner), m_member(member) {}
    R operator()(A a) override { return (m_owner->*m_member)(a); }

private:
    Owner* const m_owner;
    const Member m_member;
};

template <class Owner, class R, class A, class B> class TMemberFunction2 final : public IFunction2<R, A, B> {
public:
    using Member = R (Owner::*)(A, B);
    TMemberFunction2(Owner* owner, Member member) : m_owner(owner), m_member(member) {}
    R operator()(A a, B b) override { return (m_owner->*m_member)(a, b); }

private:
    Owner* const m_owner;
    const Member m_member;
};

} // namespace Norvak::SwToolkit
