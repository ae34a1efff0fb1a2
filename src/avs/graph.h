// The filter graph under construction: a directed acyclic graph of nodes,
// each one input stream or one filter chain with one output. Nodes are only
// ever added, so a clip value is simply the id of its video node and its
// audio node. Emitting walks back from the requested outputs, so parts of
// the script whose result is never used (a clip overwritten by the next
// line) cost nothing; a node used by several consumers gets a split.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qs::avs {

class Graph {
 public:
  // Registers one FFmpeg input (its options and "-i", path) and returns its index.
  int AddInput(std::vector<std::string> args);
  // A node reading one stream of an input, e.g. stream "v:0" or "a:0".
  int AddStream(int input, const std::string& stream, bool audio);
  // A filter chain ("scale=320:240,setsar=1") fed by `inputs` in order.
  int AddFilter(bool audio, std::string chain, std::vector<int> inputs = {});

  struct Emitted {
    std::vector<std::string> input_args;  // only the inputs the outputs need
    std::string graph;
  };
  // The graph producing `outputs` (node, output label such as "vout").
  Emitted Emit(const std::vector<std::pair<int, std::string>>& outputs) const;

 private:
  struct Node {
    bool audio = false;
    int input = -1;      // input stream node: the input index
    std::string stream;  // input stream node: the stream specifier
    std::string chain;   // filter node: the filters
    std::vector<int> inputs;
  };
  class Emitter;  // one Emit call's bookkeeping; defined in graph.cpp
  std::vector<std::vector<std::string>> inputs_;
  std::vector<Node> nodes_;
};

}  // namespace qs::avs
