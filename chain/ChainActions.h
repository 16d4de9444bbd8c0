#pragma once

#include "effects/EffectBase.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace pdb
{
class EffectsChain;

/** Adds (remove = false) or removes (remove = true) one effect node; undo does the opposite.
    The action owns the node while the node is out of the chain.

    Each action remembers whether the preset was already modified when it was made: if not,
    perform marks it modified and undo clears the mark again. Actions made by a chain load are
    created as "already modified", so they never touch the flag (the load's caller sets it).
*/
class AddOrRemoveEffect : public juce::UndoableAction
{
public:
    /** Adds `node` (which must not be null) on perform. */
    AddOrRemoveEffect (EffectsChain& chain, std::unique_ptr<EffectBase> node, bool alreadyModified);

    /** Removes `node` (a listed node) on perform. */
    AddOrRemoveEffect (EffectsChain& chain, EffectBase* node, bool alreadyModified);

    ~AddOrRemoveEffect() override;

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 100; }

    EffectBase* getNode() const noexcept { return node; }

private:
    bool add();
    bool removeNode();

    EffectsChain& chain;
    std::unique_ptr<EffectBase> ownedNode;
    EffectBase* node = nullptr;
    bool remove = false;
    bool alreadyModified = true;

    JUCE_DECLARE_NON_COPYABLE (AddOrRemoveEffect)
};

/** Adds (remove = false) or removes (remove = true) one connection; undo does the opposite.
    A connection that would close a cycle is refused: perform returns false and nothing changes. */
class AddOrRemoveConnection : public juce::UndoableAction
{
public:
    AddOrRemoveConnection (EffectsChain& chain, const ConnectionInfo& connection, bool remove, bool alreadyModified);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

    /** Makes the edit and performs it with performChainEdit. */
    static bool apply (EffectsChain& chain, juce::UndoManager* undoManager, const ConnectionInfo& connection,
                       bool remove, bool alreadyModified);

private:
    bool change (bool doRemove, bool markModified);

    EffectsChain& chain;
    ConnectionInfo connection;
    bool remove = false;
    bool alreadyModified = true;

    JUCE_DECLARE_NON_COPYABLE (AddOrRemoveConnection)
};

/** Performs a chain edit through the undo manager so that it can be undone. Without an undo manager,
    or while that manager is itself undoing or redoing (JUCE then refuses nested actions and drops
    them unperformed), the edit is applied directly and not recorded. Returns the edit's result. */
bool performChainEdit (juce::UndoManager* undoManager, std::unique_ptr<juce::UndoableAction> edit);

/** Whether the preset is already marked modified (true when there is no preset manager). */
bool isPresetAlreadyModified (EffectsChain& chain);

/** The processor's chain-edit entry points, which the action helper fills. */
struct ChainEditCallbacks
{
    std::function<void (std::unique_ptr<EffectBase>)> addEffect;
    std::function<void (std::unique_ptr<EffectBase>, EffectBase*)> replaceOrRemoveEffect;
    std::function<void (std::unique_ptr<EffectBase>, ConnectionInfo&)> insertIntoConnection;
};

/** The three composite edits a graph editor would call; each is one undo transaction. */
class EffectsChainActionHelper
{
public:
    explicit EffectsChainActionHelper (EffectsChain& chain);

    /** Points the three entry points at this helper's operations. */
    void installInto (ChainEditCallbacks& callbacks);

    /** Appends a new, unconnected effect. A null effect does nothing. */
    void addEffect (std::unique_ptr<EffectBase> effect);

    /** With an effect: puts it in the place of `existing` (position and every connection).
        Without: removes `existing` and bridges the gap from its (first) source to its targets. */
    void replaceOrRemoveEffect (std::unique_ptr<EffectBase> effect, EffectBase* existing);

    /** Puts a new effect into an existing connection A -> B, giving A -> E -> B. */
    void insertIntoConnection (std::unique_ptr<EffectBase> effect, ConnectionInfo& connection);

private:
    bool performEffect (std::unique_ptr<AddOrRemoveEffect> action);
    void connect (const ConnectionInfo& c, bool remove);

    EffectsChain& chain;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EffectsChainActionHelper)
};
} // namespace pdb
