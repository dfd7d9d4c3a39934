/*
 * Returns the single function-local instance, which is built on first use.
 */
#include "AppNotifications.h"

AppNotifications& AppNotifications::center()
{
    static AppNotifications instance;
    return instance;
}
