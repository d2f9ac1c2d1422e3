#pragma once
#include "toolkit/function.h"
#include "toolkit/nulltype.h"
#include "toolkit/numbertext.h"
#include "toolkit/observer.h"
#include "toolkit/textbuffer.h"
#include "toolkit/units.h"
#include "toolkit/valueevent.h"
#include "toolkit/valuemodel.h"

#include <string>
#include <type_traits>

namespace Norvak::ModelToolkit {

using SwToolkit::NullType;

// A value shown and edited as text.
class IText {
public:
    virtual ~IText() = default;
    // At most size - 1 characters and a terminating zero; a null buffer or a
    // size of 0 gets nothing.
    virtual void getText(char* buffer, int size) const = 0;
    virtual void setText(const char* text) = 0;
};

class ITextModel : public IText {
public:
    struct Event {
        ITextModel* source;
    };
    using Observer = IObserver<const Event&>;
    using Validator = IFunction1<bool, const char*>;

    virtual void attach(Observer* o) = 0;
    virtual void detach(Observer* o) = 0;
    virtual bool acceptText(const char* text) = 0;
};

template <class Policy = NullType> class TTextModelAbs : public ITextModel {
public:
    explicit TTextModelAbs(Validator* validator = nullptr) : m_validator(validator) {}
    TTextModelAbs(const TTextModelAbs&) = delete;
    TTextModelAbs& operator=(const TTextModelAbs&) = delete;

    void attach(Observer* o) override { m_publisher.subscribe(o); }
    void detach(Observer* o) override { m_publisher.unsubscribe(o); }
    bool acceptText(const char* text) override { return m_validator ? (*m_validator)(text) : true; }

    // The validator is not owned; null accepts every text.
    void setValidator(Validator* validator) { m_validator = validator; }
    std::size_t observerCount() const { return m_publisher.count(); }

protected:
    void notifyObservers() {
        Event e{this};
        m_publisher.notify(e);
    }

private:
    TPublisher<const Event&> m_publisher;
    Validator* m_validator;
};

template <class C> class TTextAcceptor;

// Accepts a text when every character is in the set (mustBeIn true) or none is
// (mustBeIn false). Set and text are compared by Unicode character, not by
// byte, so an accented letter never collides with a forbidden sign; a text that
// is not valid UTF-8 is read as Windows-1252, as the program reads old files.
template <> class TTextAcceptor<char> final : public IFunction1<bool, const char*> {
public:
    // A null set accepts every text; a null text is always refused.
    TTextAcceptor(const char* chars, bool mustBeIn) : m_chars(chars), m_mustBeIn(mustBeIn) {}
    bool operator()(const char* text) override;

private:
    const char* m_chars;
    bool m_mustBeIn;
};

// The characters a user name must not hold (with "¤" in UTF-8).
inline constexpr char USER_NAME_FORBIDDEN_CHARS[] = "*<>[]=+\"\\/,.:;#\xC2\xA4%&?|";

// The text of a value model: an int in decimal, a double in fixed notation
// with `precision` decimals (6 while none is set).
template <class T, class Policy = NullType>
class TValueTextModel : public TTextModelAbs<Policy>,
                        public IObserver<const typename IValueModel<T>::Event&> {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, double>);

public:
    using typename ITextModel::Validator;
    using ValueEvent = typename IValueModel<T>::Event;

    explicit TValueTextModel(IValueModel<T>* model, int decimals = NO_PRECISION,
                             Validator* validator = nullptr)
        : TTextModelAbs<Policy>(validator), precision(decimals), m_model(model) {
        m_model->attach(this);
    }
    ~TValueTextModel() override { m_model->detach(this); }

    std::string text() const {
        if constexpr (std::is_same_v<T, int>)
            return formatInt(m_model->get(), precision);
        else
            return formatDouble(m_model->get(), precision);
    }

    void getText(char* buffer, int size) const override { copyToBuffer(text(), buffer, size); }

    // A refused text only notifies, so the views show the value again; an
    // accepted one reaches the views through the value model's notification.
    void setText(const char* typed) override {
        if (!typed || !this->acceptText(typed)) {
            this->notifyObservers();
            return;
        }
        if constexpr (std::is_same_v<T, int>)
            m_model->set(stringToInt(typed));
        else
            m_model->set(StreamToDouble(typed));
    }

    int precision;

protected:
    virtual void onValueChanged(const ValueEvent&) { this->notifyObservers(); }

private:
    void notify(const ValueEvent& e) override { onValueChanged(e); }

    IValueModel<T>* m_model;
};

// How a stored value is shown in the current unit of its family.
template <class Unit> struct UnitValueConversion;

template <> struct UnitValueConversion<Units::WeightUnit> {
    // Kilograms; any unit but 0 is pounds.
    static double toDisplay(double kilograms);
    static double fromDisplay(double shown);
};

template <> struct UnitValueConversion<Units::DistanceUnit> {
    // Metres.
    static double toDisplay(double metres);
    static double fromDisplay(double shown);
};

// The text of a value stored in a base unit, shown in the current display
// unit; the views are told again when that unit changes.
template <class T, class Unit, class Policy = NullType>
class TUnitValueTextModel : public TTextModelAbs<Policy>,
                            public IObserver<const typename IValueModel<T>::Event&> {
    static_assert(std::is_same_v<T, double>);

public:
    using typename ITextModel::Validator;
    using ValueEvent = typename IValueModel<T>::Event;
    using UnitEvent = SwToolkit::TValueEvent<typename Unit::unit_type>;
    using Conversion = UnitValueConversion<Unit>;

    explicit TUnitValueTextModel(IValueModel<T>* model) : TUnitValueTextModel(model, 0, nullptr) {}
    TUnitValueTextModel(IValueModel<T>* model, int decimals)
        : TUnitValueTextModel(model, decimals, nullptr) {}
    TUnitValueTextModel(IValueModel<T>* model, Validator* validator)
        : TUnitValueTextModel(model, 0, validator) {}
    ~TUnitValueTextModel() override { m_model->detach(this); }

    std::string text() const { return formatDouble(Conversion::toDisplay(m_model->get()), precision); }
    void getText(char* buffer, int size) const override { copyToBuffer(text(), buffer, size); }

    void setText(const char* typed) override {
        if (!typed || !this->acceptText(typed)) {
            this->notifyObservers();
            return;
        }
        m_model->set(Conversion::fromDisplay(StreamToDouble(typed)));
    }

    int precision;

protected:
    virtual void onValueChanged(const ValueEvent&) { this->notifyObservers(); }
    virtual void onUnitChanged(const UnitEvent&) { this->notifyObservers(); }

private:
    TUnitValueTextModel(IValueModel<T>* model, int decimals, Validator* validator)
        : TTextModelAbs<Policy>(validator), precision(decimals), m_model(model),
          m_unitObserver(this, &TUnitValueTextModel::onUnitChanged) {
        m_model->attach(this);
    }

    void notify(const ValueEvent& e) override { onValueChanged(e); }

    IValueModel<T>* m_model;
    SwToolkit::TValueEventObserverProxy<TUnitValueTextModel, UnitEvent> m_unitObserver;
};

// A text of its own.
template <class Policy = NullType> class TTextModel : public TTextModelAbs<Policy> {
public:
    using typename ITextModel::Validator;

    explicit TTextModel(Validator* validator = nullptr) : TTextModelAbs<Policy>(validator) {}

    const std::string& text() const { return m_text; }
    void getText(char* buffer, int size) const override { copyToBuffer(m_text, buffer, size); }

    // Stores an accepted text; notifies either way, so a refused text is replaced
    // by the kept one in every view.
    void setText(const char* typed) override {
        if (typed && this->acceptText(typed))
            m_text = typed;
        this->notifyObservers();
    }

private:
    std::string m_text;
};

template <class Unit> class TUnitTextModel;

// The label of the current distance unit.
template <> class TUnitTextModel<Units::DistanceUnit> : public TTextModelAbs<NullType> {
public:
    using UnitEvent = SwToolkit::TValueEvent<Units::DistanceUnit::unit_type>;

    TUnitTextModel();

    std::string text() const;
    void getText(char* buffer, int size) const override;
    void setText(const char*) override {}

protected:
    virtual void onUnitChanged(const UnitEvent&);

private:
    SwToolkit::TValueEventObserverProxy<TUnitTextModel, UnitEvent> m_unitObserver;
};

template <class T, class Policy = NullType> class TFormattingValueTextModel;

// An int shown through a printf format with one int conversion ("%d %%").
// A typed text is read back with the same format, as scanf would read it.
template <>
class TFormattingValueTextModel<int, NullType> : public TTextModelAbs<NullType>,
                                                 public IObserver<const IValueModel<int>::Event&> {
public:
    using ValueEvent = IValueModel<int>::Event;

    // A format that is not one int conversion (with literal text and "%%") is
    // replaced by "%d".
    TFormattingValueTextModel(IValueModel<int>* model, const std::string& format,
                              Validator* validator = nullptr);
    ~TFormattingValueTextModel() override;

    const std::string& text() const { return m_text; }
    void getText(char* buffer, int size) const override;

    // An accepted text that matches the format sets the value model; any other
    // text leaves the value alone and the views show it again.
    void setText(const char* typed) override;

protected:
    // Re-builds the kept text from the value model.
    virtual void formatValue();
    virtual void onValueChanged(const ValueEvent&);

    IValueModel<int>* model() const { return m_model; }
    const std::string& format() const { return m_format; }
    void setFormattedText(std::string text) { m_text = std::move(text); }

private:
    void notify(const ValueEvent& e) override { onValueChanged(e); }

    IValueModel<int>* m_model;
    std::string m_format;
    std::string m_text;
};

// A heart rate or its percentage: "---" while there is no value (below 1).
class HrTextModel : public TFormattingValueTextModel<int> {
public:
    HrTextModel(IValueModel<int>* model, const std::string& format, Validator* validator = nullptr);

protected:
    void formatValue() override;
};

} // namespace Norvak::ModelToolkit
