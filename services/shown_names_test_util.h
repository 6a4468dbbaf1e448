// For the screens' tests: the controls of a shown window that read their own component name, as a caption
// does until one is given (a panel showing "MsjBtn2", a window titled "YesSelF").
#pragma once

#include <QWidget>

#include <vector>

#include "controls/pl_button.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"

namespace shown_names_detail {

inline void Collect(const TComponent* Owner, std::vector<AnsiString>& Found) {
  for (int i = 0; i < Owner->ComponentCount(); ++i) {
    const TComponent* c = Owner->Components(i);
    // A TplButton draws its caption lines, never the caption it has as a control.
    const auto* control = dynamic_cast<const TControl*>(c);
    if (control != nullptr && dynamic_cast<const TplButton*>(c) == nullptr) {
      const QWidget* widget = control->Widget();
      if (!c->Name().empty() && control->Caption() == c->Name() && widget != nullptr && widget->isVisible()) {
        Found.push_back(c->Name());
      }
    }
    Collect(c, Found);
  }
}

}  // namespace shown_names_detail

// The names of Form (as its title) and of every control on the screen in it that show as their own text.
inline std::vector<AnsiString> ControlsShowingTheirNames(const TCustomForm* Form) {
  std::vector<AnsiString> found;
  if (Form->Caption() == Form->Name()) found.push_back(Form->Name());
  shown_names_detail::Collect(Form, found);
  return found;
}
