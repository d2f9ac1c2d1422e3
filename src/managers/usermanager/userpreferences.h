#pragma once
#include "toolkit/observer.h"
#include "toolkit/valuemodel.h"

namespace Norvak::Training {

class UserData;

// The open user's yes-or-no preferences; a change is stored in the user's
// record at once.
class UserPreferences {
public:
    using BoolEvent = const ModelToolkit::IValueModel<bool>::Event&;

    UserPreferences();
    UserPreferences(const UserPreferences&) = delete;
    UserPreferences& operator=(const UserPreferences&) = delete;

    // Takes over the preferences of a newly opened user; `user` outlives the next load.
    void load(UserData& user);
    void attachObservers();
    void detachObservers();

    ModelToolkit::TValueModel<bool>& confirmDeletions() { return m_confirmDeletions; }
    ModelToolkit::TValueModel<bool>& manuallyAcceptConnections() { return m_manuallyAcceptConnections; }

private:
    using ModelProxy = SwToolkit::TMemberObserverProxy<UserPreferences, BoolEvent>;

    void onConfirmDeletionsChanged(BoolEvent e);
    void onManualAcceptChanged(BoolEvent e);

    UserData* m_user = nullptr;
    ModelToolkit::TValueModel<bool> m_confirmDeletions;
    ModelToolkit::TValueModel<bool> m_manuallyAcceptConnections;
    ModelProxy m_confirmDeletionsObserver;
    ModelProxy m_manualAcceptObserver;
};

} // namespace Norvak::Training
