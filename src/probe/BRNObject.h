#pragma once

// Root of the maker's shared media classes; it holds no state.
class BRNObject {
 public:
  virtual ~BRNObject() = default;
};
