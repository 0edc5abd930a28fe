// A page of a unit window (graphs, reports, exportation, connection) that
// shows the window's unit. The page holds the unit only through this binding:
// the window binds it when the page is prepared and unbinds it (null) when the
// unit goes away (event -1), when the settings reload and when the window
// closes, so no page outlives the unit it shows.
#pragma once

namespace vexor {

class Unit_;

class IUnitPage_ {
 public:
  virtual void SetUnit(Unit_* unit) = 0;

 protected:
  ~IUnitPage_() = default;
};

}  // namespace vexor
