#pragma once

// What assistive technology gets of text fields and buttons. Qt Quick's own
// answer reads a field's text but cannot change it, reads a password field's
// characters out in clear, and never says a control is disabled. Once
// installed (idempotent; it also installs itself at start-up), every text
// field answers with its name, its text (the mask only, where it hides what
// was typed) and editing that goes through the field as typing would, so its
// validator, length limit and `textEdited` all apply; every button says
// whether it is disabled, beside what the screens set on it.
namespace kitaccessibility {

void installKitAccessible();

} // namespace kitaccessibility
