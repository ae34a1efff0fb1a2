#include "avs/graph.h"

#include <map>
#include <stdexcept>

namespace qs::avs {

int Graph::AddInput(std::vector<std::string> args) {
  inputs_.push_back(std::move(args));
  return static_cast<int>(inputs_.size()) - 1;
}

int Graph::AddStream(int input, const std::string& stream, bool audio) {
  Node n;
  n.audio = audio;
  n.input = input;
  n.stream = stream;
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size()) - 1;
}

int Graph::AddFilter(bool audio, std::string chain, std::vector<int> inputs) {
  for (int in : inputs) {
    if (in < 0 || in >= static_cast<int>(nodes_.size())) throw std::logic_error("bad graph node");
  }
  Node n;
  n.audio = audio;
  n.chain = std::move(chain);
  n.inputs = std::move(inputs);
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size()) - 1;
}

// One Emit call: which nodes the outputs reach, how often each is consumed,
// the renumbered inputs, which filter nodes are written in front of their
// consumer's chain, and the graph text written so far.
class Graph::Emitter {
 public:
  Emitter(const Graph& graph, const std::vector<std::pair<int, std::string>>& outputs)
      : nodes_(graph.nodes_),
        inputs_(graph.inputs_),
        outputs_(outputs),
        count_(static_cast<int>(nodes_.size())),
        consumers_(count_, 0),
        reached_(count_, false),
        absorbed_by_(count_, -1),
        labels_taken_(count_, 0) {}

  Emitted Run() {
    CountConsumers();
    Emitted out;
    out.input_args = NumberInputs();
    for (const auto& [node, label] : outputs_) output_label_[node] = label;
    FindAbsorbedNodes();
    for (int n = 0; n < count_; ++n) {
      if (!reached_[n] || absorbed_by_[n] >= 0) continue;
      if (nodes_[n].input >= 0) {
        EmitInputNode(n);
      } else {
        EmitFilterNode(n);
      }
    }
    out.graph = graph_;
    return out;
  }

 private:
  // Walks back from the outputs, marking what they reach and counting each
  // node's consumers (an output counts as one).
  void CountConsumers() {
    std::vector<int> stack;
    for (const auto& [node, label] : outputs_) {
      ++consumers_.at(node);
      stack.push_back(node);
    }
    while (!stack.empty()) {
      int n = stack.back();
      stack.pop_back();
      if (reached_[n]) continue;
      reached_[n] = true;
      for (int in : nodes_[n].inputs) {
        ++consumers_[in];
        stack.push_back(in);
      }
    }
  }

  // Inputs are renumbered in their order of registration, skipping unused
  // ones; returns the arguments of the used inputs in that order.
  std::vector<std::string> NumberInputs() {
    for (int n = 0; n < count_; ++n) {
      if (reached_[n] && nodes_[n].input >= 0) input_number_.emplace(nodes_[n].input, 0);
    }
    std::vector<std::string> input_args;
    int next_input = 0;
    for (auto& [input, number] : input_number_) {
      number = next_input++;
      const auto& args = inputs_[input];
      input_args.insert(input_args.end(), args.begin(), args.end());
    }
    return input_args;
  }

  // A filter node with one consumer that itself has one input is written in
  // front of that consumer's chain ("a,b") instead of through a label.
  bool Absorbable(int n) {
    return nodes_[n].input < 0 && consumers_[n] == 1 && !output_label_.count(n);
  }
  void FindAbsorbedNodes() {
    for (int n = 0; n < count_; ++n) {
      if (reached_[n] && nodes_[n].input < 0 && nodes_[n].inputs.size() == 1 &&
          Absorbable(nodes_[n].inputs[0])) {
        absorbed_by_[nodes_[n].inputs[0]] = n;
      }
    }
  }

  std::string InputPad(int n) {
    const Node& node = nodes_[n];
    return "[" + std::to_string(input_number_[node.input]) + ":" + node.stream + "]";
  }
  // The label through which a consumer reads node n.
  std::string PadOf(int n) {
    const Node& node = nodes_[n];
    if (output_label_.count(n) && consumers_[n] == 1) return "[" + output_label_[n] + "]";
    if (node.input >= 0 && consumers_[n] == 1) return InputPad(n);
    return "[n" + std::to_string(n) + "_" + std::to_string(labels_taken_[n]++) + "]";
  }

  void Append(const std::string& part) {
    if (!graph_.empty()) graph_ += ";";
    graph_ += part;
  }

  // Writes the chain that ends in node n (with its absorbed predecessors).
  std::string ChainText(int n) {
    std::vector<int> chain = {n};
    while (chain.back() >= 0 && nodes_[chain.back()].inputs.size() == 1 &&
           absorbed_by_[nodes_[chain.back()].inputs[0]] == chain.back()) {
      chain.push_back(nodes_[chain.back()].inputs[0]);
    }
    std::string text;
    const Node& first = nodes_[chain.back()];
    for (int in : first.inputs) text += PadOf(in);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (it != chain.rbegin()) text += ",";
      text += nodes_[*it].chain;
    }
    return text;
  }

  void EmitInputNode(int n) {
    const Node& node = nodes_[n];
    bool is_output = output_label_.count(n) > 0;
    int uses = consumers_[n];
    std::string source = InputPad(n);
    if (uses == 1) {
      // referenced directly as [i:stream]; an output needs a filter to carry its label
      if (is_output) Append(source + (node.audio ? "anull[" : "null[") + output_label_[n] + "]");
      return;
    }
    std::string text = source;
    text += node.audio ? "asplit=" : "split=";
    text += std::to_string(uses);
    std::string outs;
    for (int k = 0; k < uses; ++k) outs += "[n" + std::to_string(n) + "_" + std::to_string(k) + "]";
    if (is_output) {
      // the output takes the last label under its own name
      outs = outs.substr(0, outs.rfind('[')) + "[" + output_label_[n] + "]";
    }
    Append(text + outs);
  }

  void EmitFilterNode(int n) {
    const Node& node = nodes_[n];
    bool is_output = output_label_.count(n) > 0;
    int uses = consumers_[n];
    std::string text = ChainText(n);
    if (uses == 1) {
      text += is_output ? "[" + output_label_[n] + "]" : "[n" + std::to_string(n) + "_0]";
    } else {
      text += node.audio ? ",asplit=" : ",split=";
      text += std::to_string(uses);
      for (int k = 0; k < uses; ++k) {
        if (is_output && k == uses - 1) {
          text += "[" + output_label_[n] + "]";
        } else {
          text += "[n" + std::to_string(n) + "_" + std::to_string(k) + "]";
        }
      }
    }
    Append(text);
  }

  const std::vector<Node>& nodes_;
  const std::vector<std::vector<std::string>>& inputs_;
  const std::vector<std::pair<int, std::string>>& outputs_;
  const int count_;
  std::vector<int> consumers_;
  std::vector<bool> reached_;
  std::vector<int> absorbed_by_;
  std::vector<int> labels_taken_;
  std::map<int, int> input_number_;
  std::map<int, std::string> output_label_;
  std::string graph_;
};

Graph::Emitted Graph::Emit(const std::vector<std::pair<int, std::string>>& outputs) const {
  return Emitter(*this, outputs).Run();
}

}  // namespace qs::avs
