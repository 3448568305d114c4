// Keeps the web view on orvik://localhost. A link the user follows to another
// origin opens in the browser when the opener allows its scheme; everything
// else (script-driven navigation, dropped files, other frames) just stays put.

#include "shell/navigation.hpp"

#include "shell/gtk_glue.hpp"
#include "shell/opener.hpp"
#include "shell/scheme.hpp"

namespace orvik::shell {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_origin(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_is_user_gesture(action) && is_browser_url(uri)) {
        if (auto opened = open_url(uri); !opened) {
            g_warning("cannot open %s: %s", uri, opened.error().c_str());
        }
    }
    return TRUE;
}

}  // namespace

void install_navigation_policy(Desktop& desktop) {
    connect_signal(desktop.view, "decide-policy", on_decide_policy, &desktop);
}

}  // namespace orvik::shell
