/*
 * Keeps two yes-or-no value models in step with the open user's record. Loading copies the record
 * into the models; a change reported by an attached observer is written back and saved at once.
 * The handlers act on the user last given to load and do nothing before the first load.
 */
#include "managers/usermanager/userpreferences.h"

#include "storage/userdata.h"

namespace Norvak::Training {

UserPreferences::UserPreferences()
    : m_confirmDeletionsObserver(this, &UserPreferences::onConfirmDeletionsChanged),
      m_manualAcceptObserver(this, &UserPreferences::onManualAcceptChanged) {}

void UserPreferences::load(UserData& user) {
    // Set before the models, so a handler that runs during the sets below writes to the new user's
    // record, not the previous one's.
    m_user = &user;
    m_confirmDeletions.set(user.alwaysConfirmDeletions()->get());
    m_manuallyAcceptConnections.set(user.manuallyAcceptIncomingConnections()->get());
}

void UserPreferences::attachObservers() {
    m_confirmDeletions.attach(&m_confirmDeletionsObserver);
    m_manuallyAcceptConnections.attach(&m_manualAcceptObserver);
}

void UserPreferences::detachObservers() {
    m_confirmDeletions.detach(&m_confirmDeletionsObserver);
    m_manuallyAcceptConnections.detach(&m_manualAcceptObserver);
}

void UserPreferences::onConfirmDeletionsChanged(BoolEvent) {
    if (!m_user)
        return;
    m_user->alwaysConfirmDeletions()->set(m_confirmDeletions.get());
    m_user->save();
}

void UserPreferences::onManualAcceptChanged(BoolEvent) {
    if (!m_user)
        return;
    m_user->manuallyAcceptIncomingConnections()->set(m_manuallyAcceptConnections.get());
    m_user->save();
}

} // namespace Norvak::Training
