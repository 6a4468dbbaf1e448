// TExpressionVerifier is the type checker of expression trees. After a parse it walks the tree once, depth
// first: it resolves columns through the resolver its owner supplies, checks the operands of every operator
// and function, gives every node its result type, subtype, size and scale, converts date and time string
// constants to the type they meet, and can complete boolean leaves into comparisons with TRUE. Each owner (a
// table cursor or an SQL statement) keeps one verifier beside its parser, sets the error context before each
// use and owns the tree; a raise leaves the tree partly typed, for the caller to free. One thread at a time.
#pragma once

#include <functional>

#include "db/expr/exp_token.h"
#include "db/expr/type_sets.h"

// Looks the column node's Name up; when found it fills FieldNumber, DataType, SubType, DataSize and Scale
// (and may clear TableName) and returns true.
using TColumnResolver = std::function<bool(TObject* ResolverOwner, TExpToken* Column)>;

class TExpressionVerifier : public TObject {
 public:
  explicit TExpressionVerifier(TObject* owner) : VerifierOwner(owner) {}
  ~TExpressionVerifier() override = default;
  TExpressionVerifier(const TExpressionVerifier&) = delete;
  TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

  TObject* VerifierOwner = nullptr;
  // The error context, set by the owner before each use exactly as for the parser.
  Word ErrorCode = 0;
  AnsiString ContextDatabase;
  std::function<AnsiString()> ContextDatabaseSource;  // as the parser's
  AnsiString ContextTable;
  AnsiString ContextName;

  void SetColumnResolver(TObject* resolver_owner, TColumnResolver resolver);

  // Verifies the tree from the root (which gets no parent). rewrite_booleans completes boolean-like leaves
  // into comparisons with TRUE; allow_untyped lets a node of type 0 pass every type check.
  void Verify(TExpToken* root, bool rewrite_booleans, bool allow_untyped);

  // The checks, also called by the SQL engine on its own.
  void CheckDataType(const TExpToken* node, const TTypeCheck& check, bool allow_untyped) const;
  void CheckComparable(const TExpToken* left, const TExpToken* right, bool allow_untyped) const;
  void CheckText(const TExpToken* node, bool allow_untyped) const;
  void CheckBlob(const TExpToken* node, bool allow_untyped) const;
  void CheckInteger(const TExpToken* node, bool allow_untyped) const;
  void CheckColumn(const TExpToken* node) const;
  void CheckConstant(const TExpToken* node) const;
  void CheckColumnOrConstant(const TExpToken* node) const;
  // Sizes a node whose type the parser set (CAST, column definitions): length as argument 1, scale as 2.
  void CheckTypeSize(TExpToken* node) const;
  // When the typed operand is a date, time or timestamp and the other a string constant, converts the
  // constant in place to that type (a text that does not convert is a type error on the constant).
  void CoerceDateTimeConstant(const TExpToken* typed, TExpToken* other) const;

  [[noreturn]] void RaiseExpectedText(const TExpToken* node, const AnsiString& what) const;
  [[noreturn]] void RaiseExpectedKind(const TExpToken* node, Word kinds) const;
  [[noreturn]] void RaiseErrorAt(Integer line, Integer column, const AnsiString& message) const;
  // At the position of the node's last-placed operand.
  [[noreturn]] void RaiseNodeError(const TExpToken* node, const AnsiString& message) const;

 protected:
  // An SQL statement gives a LASTAUTOINC or IDENT_CURRENT node the source table named by its argument.
  virtual void BindIdentityTable(TExpToken* node) { (void)node; }
  // The owner given with the column resolver of the current verification.
  TObject* ResolverOwner() const { return resolver_owner_; }

 private:
  void VerifyNode(TExpToken* node, TExpToken* parent);
  void VerifyUnary(TExpToken* node);
  void VerifyBinary(TExpToken* node);
  void VerifyExtended(TExpToken* node);
  void VerifyFunction(TExpToken* node);
  void VerifyCast(TExpToken* node);
  void VerifyExtract(TExpToken* node);
  // The argument at the index, verified; a missing one is an error unless optional (then nullptr).
  TExpToken* VerifiedArgument(TExpToken* node, Integer index, bool optional = false);
  TExpToken* Operand(TExpToken* node, TExpToken* operand) const;
  void CheckEqualOperands(const TExpToken* left, const TExpToken* right) const;
  void CommonType(TExpToken* node, const AnsiString& name, Integer first, bool complete = true);
  void CompleteBoolean(TExpToken* node);
  // Converts the text of a string constant in place to a date, time or timestamp; false when it does not
  // convert (the stored form of 0 is left).
  static bool ConvertTextConstant(TExpToken* node, Byte type);

  TObject* resolver_owner_ = nullptr;
  TColumnResolver resolver_;
  bool rewrite_booleans_ = false;
  bool allow_untyped_ = false;
};
