// The title's configuration layers, and the configuration contexts issued for them. A context is signed as the
// sign-ins sign theirs: its signature is a secret, remembered with what it signs and with the player it was issued to.

#pragma once

#include "Context/ConfigurationContext.pb.h"
#include "local_backend/sign_ins.h"

#include <map>
#include <string>
#include <vector>

namespace LocalBackend {

using Velda::Api::Infrastructure::Context::ConfigurationContext;

class GameConfigurations
{
public:
    struct Layer
    {
        std::string name;
        std::string version;
        /// JSON text, or whatever bytes a test puts there.
        std::string document;
    };

    explicit GameConfigurations(SignIns& sign_ins);

    /// A context for the player of `user`, who is signed in, over the layers as they are now.
    ConfigurationContext Issue(const UserContext& user);
    /// The context of the player to whom `context` was issued. Throws a Refusal with UNAUTHENTICATED unless it is
    /// exactly one that was issued here.
    const UserContext& Check(const ConfigurationContext& context) const;

    /// A text that changes with the layer's name, version and document.
    static std::string HashOf(const Layer& layer);

    /// They apply to every player, in this order. A test may change them.
    std::vector<Layer> layers;

private:
    struct Issued
    {
        /// Serialized.
        std::string context;
        UserContext user;
    };

    SignIns& _sign_ins;
    std::map<std::string, Issued> _by_signature;
};

} // namespace LocalBackend
