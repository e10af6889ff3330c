#pragma once
// Told when the user applies a new preferred resolution. Main thread only.

class PreferencesDelegate {
 public:
  virtual ~PreferencesDelegate() = default;
  virtual void preferencesResolutionChanged() = 0;
};
