/*
 * Keeps one training log as a record on disk and hands its values out as models that can be read,
 * set and observed. An accessor of TrainingLog names a field, and TrainingLogImp makes the model
 * for it at the first request and returns the same one afterwards. A model holds no value: get()
 * looks in the list of values waiting to be saved and then in the record, and set() puts an
 * accepted value in that list. save() or the destructor passes the list on to the record. The
 * models point back to the log that owns them, so a model pointer must not be used after its
 * TrainingLog is gone.
 */
#include "storage/traininglog.h"

#include "storage/fixedtext.h"
#include "storage/logfile.h"
#include "storage/storedvalue.h"
#include "storage/timecodec.h"
#include "toolkit/observer.h"
#include "toolkit/textbuffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace Norvak::Training {

std::string TrainingLapData::notesText() const {
    return Storage::fixedText(notes);
}
// The notes have a fixed size, and the lap codec at the end copies that whole field into the
// stored lap.
void TrainingLapData::setNotes(const std::string& text) {
    Storage::setFixedText(notes, text);
}

namespace {

// The stored values in the order a save writes new ones.
enum Field : std::uint8_t {
    // The numbers run from 0 without gaps because they index NAMES and m_slot, and the pending
    // list is sorted by them. Moving a field changes the order in which save() hands values to the
    // record.
    LOGID,
    LOGNAME,
    DESCRIPTIVELOGNAME,
    ACTIVITYID,
    LOGTYPE,
    STARTTIME,
    PEAKEPOC,
    TRAININGEFFECT,
    DURATION,
    DISTANCE,
    BIKEDISTANCE,
    FOOTDISTANCE,
    GPSDISTANCE,
    AVGSPEED,
    MAXSPEED,
    TOTALENERGYCONSUMPTION,
    FEELING,
    LOGWEIGHT,
    ISTESTLOG,
    AVGHR,
    MINHR,
    MAXHR,
    RESTINGHR,
    HRZONE1,
    HRZONE2,
    HRZONE3,
    HRZONEABOVE,
    LOGHRZONEBELOWTIME,
    LOGHRZONE1TIME,
    LOGHRZONE2TIME,
    LOGHRZONE3TIME,
    LOGHRZONEABOVETIME,
    HRLIMITBELOW,
    HRLIMITIN,
    HRLIMITABOVE,
    HRLIMITBELOWTIME,
    HRLIMITINTIME,
    HRLIMITABOVETIME,
    RECYCLEDSTATE,
    ACTIVITYLEVEL,
    LOGNOTES,
    LAPS,
    LOGFBMAXHR,
    IBISAMPLES,
    HRSAMPLES,
    ZOLTVERSION,
    DEVICEVERSION,
    TRAININGSDKVERSION,
    // Must stay last, as it sizes the tables: 48 with the fields above.
    FIELD_COUNT
};

// The position is the only link between a field and its name, so both lists must keep the same
// order: STARTTIME is 5, and NAMES[5] is "STARTTIME". A name left out would still compile, but it
// would shift the names after it and leave a null pointer at the end. These strings are the keys
// by which values are read from and written to the record, so a changed name no longer asks for
// the value stored under the old one.
constexpr const char* NAMES[FIELD_COUNT] = {
    "LOGID",
    "LOGNAME",
    "DESCRIPTIVELOGNAME",
    "ACTIVITYID",
    "LOGTYPE",
    "STARTTIME",
    "PEAKEPOC",
    "TRAININGEFFECT",
    "DURATION",
    "DISTANCE",
    "BIKEDISTANCE",
    "FOOTDISTANCE",
    "GPSDISTANCE",
    "AVGSPEED",
    "MAXSPEED",
    "TOTALENERGYCONSUMPTION",
    "FEELING",
    "LOGWEIGHT",
    "ISTESTLOG",
    "AVGHR",
    "MINHR",
    "MAXHR",
    "RESTINGHR",
    "HRZONE1",
    "HRZONE2",
    "HRZONE3",
    "HRZONEABOVE",
    "LOGHRZONEBELOWTIME",
    "LOGHRZONE1TIME",
    "LOGHRZONE2TIME",
    "LOGHRZONE3TIME",
    "LOGHRZONEABOVETIME",
    "HRLIMITBELOW",
    "HRLIMITIN",
    "HRLIMITABOVE",
    "HRLIMITBELOWTIME",
    "HRLIMITINTIME",
    "HRLIMITABOVETIME",
    "RECYCLEDSTATE",
    "ACTIVITYLEVEL",
    "LOGNOTES",
    "LAPS",
    "LOGFBMAXHR",
    "IBISAMPLES",
    "HRSAMPLES",
    "ZOLTVERSION",
    "DEVICEVERSION",
    "TRAININGSDKVERSION",
};

// Every view asks for the start and the laps of every log: they come with the
// text part, so no view opens the file of a log again.
constexpr const char* KEPT_WITH_TEXT[] = {"STARTTIME", "LAPS"};

// The acceptors hold only their bounds: all logs share them.
ModelToolkit::TRangeAcceptor<double> TRAINING_EFFECT_RANGE(0.0, 5.0);
// The models keep a bare pointer to their acceptor, so these objects need static lifetime.
ModelToolkit::TRangeAcceptor<double> DISTANCE_RANGE(0.0, 999999.0);
ModelToolkit::TRangeAcceptor<int> ENERGY_RANGE(0, 9999);
ModelToolkit::TRangeAcceptor<double> WEIGHT_RANGE(0.0, 250.0);
ModelToolkit::TRangeAcceptor<int> AVG_HR_RANGE(0, 255);
ModelToolkit::TRangeAcceptor<int> RESTING_HR_RANGE(0, 150);

} // namespace

namespace {

using Laps = std::vector<TrainingLapData>;
// A value set and not saved yet, of the type of its field.
using PendingValue = std::variant<int, double, bool, SwToolkit::time_type, std::string, Laps,
                                  std::vector<int>, std::vector<unsigned char>>;

// How the models made for a log are let go: each slot knows its model's type.
enum class Kind : std::uint8_t { Int, Double, Bool, Time, Text, Laps, Ibi, Hr };

// The result must name the class that ~Made() deletes for that type. A type without a branch of
// its own falls through to Hr, so a new value type needs a Kind, a branch here and a case there.
// Text stands for LogTextModel, which is why text fields go through text() and not through
// value<std::string>().
template <class T> constexpr Kind kindOf() {
    if constexpr (std::is_same_v<T, int>)
        return Kind::Int;
    else if constexpr (std::is_same_v<T, double>)
        return Kind::Double;
    else if constexpr (std::is_same_v<T, bool>)
        return Kind::Bool;
    else if constexpr (std::is_same_v<T, SwToolkit::time_type>)
        return Kind::Time;
    else if constexpr (std::is_same_v<T, std::string>)
        return Kind::Text;
    else if constexpr (std::is_same_v<T, Laps>)
        return Kind::Laps;
    else if constexpr (std::is_same_v<T, std::vector<int>>)
        return Kind::Ibi;
    else
        return Kind::Hr;
}

} // namespace

// The record, the models made so far and the values set and not saved. A
// diary view holds thousands of logs and asks each for a few values, so a
// model is made when it is first asked for and holds no more than where its
// value is: the record keeps its text part packed, and a value set waits here
// until the record saves.
class TrainingLogImp {
public:
    explicit TrainingLogImp(const std::string& path) : m_file(path, KEPT_WITH_TEXT) {}
    // Values set and not saved reach the record last field first, as members
    // destroyed in reverse would; the record then writes itself.
    ~TrainingLogImp() {
        for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it)
            store(*it);
    }
    // The models hold a pointer to this object, so a copy could not take them over. Deleting the
    // copy operations also rules out moving.
    TrainingLogImp(const TrainingLogImp&) = delete;
    TrainingLogImp& operator=(const TrainingLogImp&) = delete;

    bool save() {
        // The list is in field order, so the record receives the values in the order of the enum.
        for (const Pending& p : m_pending)
            store(p);
        // From here on the values live in the record and reads find them there. If the file save
        // then fails, a later save() has nothing to hand over again and just asks the record to
        // save once more.
        m_pending.clear();
        return m_file.save();
    }

    // A waiting value hides the stored one, so a reader sees what was set before it is saved. The
    // type must be the one the field was written with: std::get throws std::bad_variant_access
    // when a field set as int is read as double.
    template <class T> T read(Field f) {
        if (const Pending* p = pending(f))
            return std::get<T>(p->value);
        // Starts as zero, false or empty, which is what the caller gets if the record leaves it
        // untouched.
        T value{};
        Storage::StoredValue<T>::read(m_file, NAMES[f], value);
        return value;
    }

    // Keeps the list sorted with at most one entry for a field. With LOGID (0) and DURATION (8)
    // waiting, setting STARTTIME (5) inserts it between them; setting STARTTIME again replaces
    // that entry, so the last value wins.
    template <class T> void write(Field f, const T& value) {
        const auto at = std::lower_bound(m_pending.begin(), m_pending.end(), f, fieldBelow<Pending>);
        if (at != m_pending.end() && at->field == f)
            at->value = value;
        else
            m_pending.insert(at, Pending{f, value});
    }

    // Defined further down, after the model classes, because making a model needs its full type.
    // The acceptor counts only when the model is made: a later request for the same field returns
    // the first model with the acceptor it already has.
    template <class T>
    ModelToolkit::IValueModel<T>* value(Field f, SwToolkit::IFunction1<bool, T>* acceptor = nullptr);
    ModelToolkit::ITextModel* text(Field f);

    Storage::LogFile m_file; // declared first: destroyed after the values set were handed to it

private:
    struct Pending {
        Field field;
        PendingValue value;
    };
    // Owns one model made for a field; 16 bytes, as a diary holds many.
    class Made {
    public:
        // Takes over the model. The kind must match the class the pointer was made as, since
        // nothing else remembers it.
        Made(Field f, Kind kind, void* model) : field(f), m_kind(kind), m_model(model) {}
        // The source is left with null, so destroying the old slot when the list grows deletes
        // nothing. The model itself does not move, and pointers already handed out stay valid.
        Made(Made&& other) noexcept
            : field(other.field), m_kind(other.m_kind), m_model(std::exchange(other.m_model, nullptr)) {}
        // Kind and pointer are swapped together, as one is meaningless without the other. The
        // model held before goes to the other slot and is deleted with it.
        Made& operator=(Made&& other) noexcept {
            std::swap(field, other.field);
            std::swap(m_kind, other.m_kind);
            std::swap(m_model, other.m_model);
            return *this;
        }
        ~Made();
        void* model() const { return m_model; }

        Field field;

    private:
        Kind m_kind;
        // With 8-byte pointers the field and the kind take one byte each, six bytes of padding
        // follow, and this pointer brings the slot to 16.
        void* m_model;
    };
    // The order for the binary searches; it gives right answers only while the list is sorted by
    // field.
    template <class S> static bool fieldBelow(const S& slot, Field f) { return slot.field < f; }

    // Returns null when nothing waits for the field. The pointer leads into the list, so the next
    // write() or save() can make it invalid.
    const Pending* pending(Field f) const {
        const auto at = std::lower_bound(m_pending.begin(), m_pending.end(), f, fieldBelow<Pending>);
        return at != m_pending.end() && at->field == f ? &*at : nullptr;
    }
    void store(const Pending& p) {
        std::visit(
            [this, &p](const auto& v) {
                // The type held in the variant picks the stored form: an int waiting for AVGHR
                // goes through StoredValue<int> under the name "AVGHR". No field needs a type
                // table, but a value set with another type would be stored in that type's form.
                Storage::StoredValue<std::decay_t<decltype(v)>>::write(m_file, NAMES[p.field], v);
            },
            p.value);
    }
    // Returns the model of a field and makes it if there is none. M is the class to build, T the
    // value type that selects its Kind. The cast back from void* is valid only because a field is
    // asked for with the same M each time.
    template <class M, class T, class... Args> M* made(Field f, Args... args) {
        if (const std::uint8_t slot = m_slot[f]; slot != 0)
            return static_cast<M*>(m_made[slot - 1u].model());
        // Grown a few slots at a time: a view asks for a few values at once,
        // and a diary holds thousands of these lists.
        if (m_made.size() == m_made.capacity())
            m_made.reserve(m_made.size() + 8);
        // Room was reserved before the model exists, so adding its slot does not have to allocate
        // and cannot fail while the model has no other owner. After that the slot owns it, and
        // release() gives up the first claim to avoid a second delete.
        auto model = std::make_unique<M>(*this, f, args...);
        m_made.emplace_back(f, kindOf<T>(), model.get());
        // The size after adding is the index plus one: the third model made gets 3 and is found
        // again at m_made[2]. A field gets one model at most, so the number stays within 48 and
        // fits the byte.
        m_slot[f] = static_cast<std::uint8_t>(m_made.size());
        return static_cast<M*>(model.release());
    }

    // The models in the order they were made; each field's place in it plus
    // one, 0 for none, so asking for a model again costs one look.
    std::vector<Made> m_made;
    std::array<std::uint8_t, FIELD_COUNT> m_slot{};
    // In field order.
    std::vector<Pending> m_pending;
};

namespace {

// The observers of one model, made when the first one attaches: most models
// of a diary are read and never watched.
template <class Event> class LazyPublisher {
public:
    void subscribe(SwToolkit::IObserver<Event>* o) {
        // Detaching or notifying before this point finds no publisher and does nothing.
        if (!m_publisher)
            m_publisher = std::make_unique<SwToolkit::TPublisher<Event>>();
        m_publisher->subscribe(o);
    }
    void unsubscribe(SwToolkit::IObserver<Event>* o) {
        if (m_publisher)
            m_publisher->unsubscribe(o);
    }
    template <class Source> void notify(Source* source) {
        if (!m_publisher)
            return;
        // Event is a const reference type, so the reference and const are stripped to get an
        // object that can be built. It lives until this call returns; an observer must not keep a
        // reference to it.
        std::remove_cvref_t<Event> e{source};
        m_publisher->notify(e);
    }

private:
    std::unique_ptr<SwToolkit::TPublisher<Event>> m_publisher;
};

// A model over one value of a log: the log, the field and its acceptor. A
// proposal is stored when accepted and announced either way, as every value
// model does.
template <class T> class LogValueModel final : public ModelToolkit::IValueModel<T> {
public:
    using typename ModelToolkit::IValueModel<T>::Event;
    using typename ModelToolkit::IValueModel<T>::Observer;

    LogValueModel(TrainingLogImp& log, Field field, SwToolkit::IFunction1<bool, T>* acceptor)
        : m_acceptor(acceptor), m_log(&log), m_field(field) {}
    LogValueModel(const LogValueModel&) = delete;
    LogValueModel& operator=(const LogValueModel&) = delete;

    // Gives a fresh copy at each call, which for laps and samples means the whole vector.
    T get() const override { return m_log->read<T>(m_field); }
    void set(const T& v) override {
        if (accept(v))
            m_log->write(m_field, v);
        // Comes after the write, so an observer that calls get() sees the new value. After a
        // refusal it sees the old one, which lets a view drop what was typed. Setting an equal
        // value notifies too.
        m_observers.notify(static_cast<ModelToolkit::IValueModel<T>*>(this));
    }
    void attach(Observer* o) override { m_observers.subscribe(o); }
    void detach(Observer* o) override { m_observers.unsubscribe(o); }
    // The acceptor judges a copy, so it cannot change the proposal.
    bool accept(const T& v) override { return m_acceptor ? (*m_acceptor)(T(v)) : true; }

private:
    LazyPublisher<const Event&> m_observers;
    SwToolkit::IFunction1<bool, T>* m_acceptor;
    // Not owned: the log owns this model and deletes it.
    TrainingLogImp* m_log;
    Field m_field;
};

// A stored text shown and edited as text: every text is accepted and waits
// to be stored; every setText notifies.
class LogTextModel final : public ModelToolkit::ITextModel {
public:
    LogTextModel(TrainingLogImp& log, Field field) : m_log(&log), m_field(field) {}
    LogTextModel(const LogTextModel&) = delete;
    LogTextModel& operator=(const LogTextModel&) = delete;

    void getText(char* buffer, int size) const override {
        ModelToolkit::copyToBuffer(m_log->read<std::string>(m_field), buffer, size);
    }
    void setText(const char* typed) override {
        // Null leaves the text as it was but still notifies, while an empty string is a text like
        // others and replaces it. The std::string copy frees the caller's buffer and is the type
        // that getText() asks for.
        if (typed)
            m_log->write(m_field, std::string(typed));
        m_observers.notify(static_cast<ModelToolkit::ITextModel*>(this));
    }
    void attach(Observer* o) override { m_observers.subscribe(o); }
    void detach(Observer* o) override { m_observers.unsubscribe(o); }
    // Agrees with setText(), which takes what is not null without asking here.
    bool acceptText(const char*) override { return true; }

private:
    LazyPublisher<const Event&> m_observers;
    TrainingLogImp* m_log;
    Field m_field;
};

} // namespace

// Stands below the model classes because delete needs their full types. Each case must cast to the
// exact class that value() or text() built for that kind. A slot that was moved from holds null,
// and deleting null does nothing.
TrainingLogImp::Made::~Made() {
    void* model = m_model;
    switch (m_kind) {
    case Kind::Int:
        delete static_cast<LogValueModel<int>*>(model);
        break;
    case Kind::Double:
        delete static_cast<LogValueModel<double>*>(model);
        break;
    case Kind::Bool:
        delete static_cast<LogValueModel<bool>*>(model);
        break;
    case Kind::Time:
        delete static_cast<LogValueModel<SwToolkit::time_type>*>(model);
        break;
    case Kind::Text:
        // The one kind whose class is not a LogValueModel.
        delete static_cast<LogTextModel*>(model);
        break;
    case Kind::Laps:
        delete static_cast<LogValueModel<Laps>*>(model);
        break;
    case Kind::Ibi:
        delete static_cast<LogValueModel<std::vector<int>>*>(model);
        break;
    case Kind::Hr:
        delete static_cast<LogValueModel<std::vector<unsigned char>>*>(model);
        break;
    }
}

template <class T>
ModelToolkit::IValueModel<T>* TrainingLogImp::value(Field f, SwToolkit::IFunction1<bool, T>* acceptor) {
    // The class and the value type are passed side by side and must belong together: the first is
    // what gets built, the second decides how it is deleted.
    return made<LogValueModel<T>, T>(f, acceptor);
}

ModelToolkit::ITextModel* TrainingLogImp::text(Field f) {
    return made<LogTextModel, std::string>(f);
}

// The extension is added without a look at the path: "run7" opens "run7.dat", and "run7.dat" would
// open "run7.dat.dat".
TrainingLog::TrainingLog(const std::string& pathWithoutExtension)
    : m_pimpl(std::make_unique<TrainingLogImp>(pathWithoutExtension + ".dat")) {}
// Defaulted here, where TrainingLogImp is a full type that the unique_ptr can delete. Values still
// waiting are handed to the record on the way.
TrainingLog::~TrainingLog() = default;

bool TrainingLog::save() {
    return m_pimpl->save();
}
int TrainingLog::lastSaveError() const {
    return m_pimpl->m_file.lastError();
}
bool TrainingLog::isLoaded() const {
    return m_pimpl->m_file.isLoaded();
}
const std::string& TrainingLog::loadError() const {
    return m_pimpl->m_file.loadError();
}
// Acts on the record alone. The pending list is not cleared, so values set before stay readable
// through the models, and the destructor still stores them in the detached record.
void TrainingLog::discardChanges() {
    m_pimpl->m_file.detachFromFile();
}
const std::string& TrainingLog::fileName() const {
    return m_pimpl->m_file.fileName();
}
// As with the accessors that follow, the result is never null, stays the same pointer at each call
// and belongs to the log. The type argument must fit the field's stored form.
ModelToolkit::IValueModel<int>* TrainingLog::logId() {
    return m_pimpl->value<int>(LOGID);
}
ModelToolkit::ITextModel* TrainingLog::logName() {
    return m_pimpl->text(LOGNAME);
}
ModelToolkit::ITextModel* TrainingLog::descriptiveLogName() {
    return m_pimpl->text(DESCRIPTIVELOGNAME);
}
ModelToolkit::IValueModel<int>* TrainingLog::activityId() {
    return m_pimpl->value<int>(ACTIVITYID);
}
ModelToolkit::IValueModel<int>* TrainingLog::logType() {
    return m_pimpl->value<int>(LOGTYPE);
}
ModelToolkit::IValueModel<SwToolkit::time_type>* TrainingLog::startTime() {
    return m_pimpl->value<SwToolkit::time_type>(STARTTIME);
}
ModelToolkit::IValueModel<double>* TrainingLog::peakEpoc() {
    return m_pimpl->value<double>(PEAKEPOC);
}
// A field with a range passes its shared acceptor; a field without one passes null, and its model
// then accepts any value of the type.
ModelToolkit::IValueModel<double>* TrainingLog::trainingEffect() {
    return m_pimpl->value<double>(TRAININGEFFECT, &TRAINING_EFFECT_RANGE);
}
ModelToolkit::IValueModel<double>* TrainingLog::duration() {
    return m_pimpl->value<double>(DURATION);
}
ModelToolkit::IValueModel<double>* TrainingLog::distance() {
    return m_pimpl->value<double>(DISTANCE, &DISTANCE_RANGE);
}
ModelToolkit::IValueModel<double>* TrainingLog::bikeDistance() {
    return m_pimpl->value<double>(BIKEDISTANCE);
}
ModelToolkit::IValueModel<double>* TrainingLog::footDistance() {
    return m_pimpl->value<double>(FOOTDISTANCE);
}
ModelToolkit::IValueModel<double>* TrainingLog::gpsDistance() {
    return m_pimpl->value<double>(GPSDISTANCE);
}
ModelToolkit::IValueModel<double>* TrainingLog::avgSpeed() {
    return m_pimpl->value<double>(AVGSPEED);
}
ModelToolkit::IValueModel<double>* TrainingLog::maxSpeed() {
    return m_pimpl->value<double>(MAXSPEED);
}
ModelToolkit::IValueModel<int>* TrainingLog::totalEnergyConsumption() {
    return m_pimpl->value<int>(TOTALENERGYCONSUMPTION, &ENERGY_RANGE);
}
ModelToolkit::IValueModel<int>* TrainingLog::feeling() {
    return m_pimpl->value<int>(FEELING);
}
ModelToolkit::IValueModel<double>* TrainingLog::logWeight() {
    return m_pimpl->value<double>(LOGWEIGHT, &WEIGHT_RANGE);
}
ModelToolkit::IValueModel<bool>* TrainingLog::isTestLog() {
    return m_pimpl->value<bool>(ISTESTLOG);
}
ModelToolkit::IValueModel<int>* TrainingLog::avgHr() {
    return m_pimpl->value<int>(AVGHR, &AVG_HR_RANGE);
}
ModelToolkit::IValueModel<int>* TrainingLog::minHr() {
    return m_pimpl->value<int>(MINHR);
}
ModelToolkit::IValueModel<int>* TrainingLog::maxHr() {
    return m_pimpl->value<int>(MAXHR);
}
ModelToolkit::IValueModel<int>* TrainingLog::restingHr() {
    return m_pimpl->value<int>(RESTINGHR, &RESTING_HR_RANGE);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZone1() {
    return m_pimpl->value<int>(HRZONE1);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZone2() {
    return m_pimpl->value<int>(HRZONE2);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZone3() {
    return m_pimpl->value<int>(HRZONE3);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrZoneAbove() {
    return m_pimpl->value<int>(HRZONEABOVE);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZoneBelowTime() {
    return m_pimpl->value<int>(LOGHRZONEBELOWTIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZone1Time() {
    return m_pimpl->value<int>(LOGHRZONE1TIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZone2Time() {
    return m_pimpl->value<int>(LOGHRZONE2TIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZone3Time() {
    return m_pimpl->value<int>(LOGHRZONE3TIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::logHrZoneAboveTime() {
    return m_pimpl->value<int>(LOGHRZONEABOVETIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitBelow() {
    return m_pimpl->value<int>(HRLIMITBELOW);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitAbove() {
    return m_pimpl->value<int>(HRLIMITABOVE);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitBelowTime() {
    return m_pimpl->value<int>(HRLIMITBELOWTIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitInTime() {
    return m_pimpl->value<int>(HRLIMITINTIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::hrLimitAboveTime() {
    return m_pimpl->value<int>(HRLIMITABOVETIME);
}
ModelToolkit::IValueModel<int>* TrainingLog::recycledState() {
    return m_pimpl->value<int>(RECYCLEDSTATE);
}
ModelToolkit::IValueModel<double>* TrainingLog::activityLevel() {
    return m_pimpl->value<double>(ACTIVITYLEVEL);
}
ModelToolkit::ITextModel* TrainingLog::logNotes() {
    return m_pimpl->text(LOGNOTES);
}
// The laps are one value: to change a single lap, get the vector, edit the copy and set it whole.
// The edit is not seen by others before that set.
ModelToolkit::IValueModel<std::vector<TrainingLapData>>* TrainingLog::laps() {
    return m_pimpl->value<std::vector<TrainingLapData>>(LAPS);
}
ModelToolkit::IValueModel<int>* TrainingLog::logFbMaxHr() {
    return m_pimpl->value<int>(LOGFBMAXHR);
}
ModelToolkit::IValueModel<std::vector<int>>* TrainingLog::ibiSamples() {
    return m_pimpl->value<std::vector<int>>(IBISAMPLES);
}
// The element type matters: vectors of int and of unsigned char are separate kinds with separate
// stored forms.
ModelToolkit::IValueModel<std::vector<unsigned char>>* TrainingLog::hrSamples() {
    return m_pimpl->value<std::vector<unsigned char>>(HRSAMPLES);
}
ModelToolkit::ITextModel* TrainingLog::deviceVersion() {
    return m_pimpl->text(DEVICEVERSION);
}
ModelToolkit::ITextModel* TrainingLog::trainingSdkVersion() {
    return m_pimpl->text(TRAININGSDKVERSION);
}

} // namespace Norvak::Training

namespace Norvak::Storage {

// The numbers take 32 bytes: doubles at 0 and 8, 32-bit integers at 16 and 20, a double at 24. The
// notes follow, so p needs room for 32 bytes plus the notes field. Writing member by member keeps
// the padding of the struct out of the stored form.
void RawCodec<Training::TrainingLapData>::encode(const Training::TrainingLapData& v, unsigned char* p) {
    Raw::putF64(p, v.splitTime);
    Raw::putF64(p + 8, v.lapTime);
    Raw::putI32(p + 16, v.avgHr);
    Raw::putI32(p + 20, v.distance);
    Raw::putF64(p + 24, v.avgSpeed);
    // Copies the full field whatever the length of the text, so all laps have the same size.
    std::memcpy(p + 32, v.notes.data(), v.notes.size());
}

// Reads the same offsets as encode(). A change to one must be made in the other, and laps stored
// before it would then be misread.
Training::TrainingLapData RawCodec<Training::TrainingLapData>::decode(const unsigned char* p) {
    Training::TrainingLapData v;
    v.splitTime = Raw::getF64(p);
    v.lapTime = Raw::getF64(p + 8);
    v.avgHr = Raw::getI32(p + 16);
    v.distance = Raw::getI32(p + 20);
    v.avgSpeed = Raw::getF64(p + 24);
    std::memcpy(v.notes.data(), p + 32, v.notes.size());
    return v;
}

} // namespace Norvak::Storage
