/*
 * Opens the preferences window, either on its stored start tab or on the favorites tab after
 * storing that tab's name under startTab.
 */
#include "PreferencesWindowLink.h"

#include "DefaultSettings.h"
#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "PreferencesView.h"

void PreferencesWindowLink::open(LogViewModel& viewModel)
{
    PreferencesView::showWindow(viewModel);
}

void PreferencesWindowLink::openFavorites(LogViewModel& viewModel)
{
    // This must be stored before open() runs, since open() starts on whatever tab startTab holds.
    viewModel.preferences().setValue(
        PreferenceKeys::startTab, PreferencesView::text(PreferencesView::SettingsTab::favorites));
    open(viewModel);
}
