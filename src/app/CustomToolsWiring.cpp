#include "app/CustomToolsWiring.h"

#include "app/AppEnvironment.h"
#include "models/LocalModel.h"
#include "models/Summarizer.h"
#include "ui/skills/CustomToolsCardModel.h"

namespace tavrik {

customtools::RunServices customToolRunServices(LocalModel* model, const std::shared_ptr<LanguageRecognizer>& recognizer, Clock* clock)
{
    customtools::RunServices services;
    services.clock = clock;
    services.respond = [model](const QString& system, const QString& user) -> std::optional<QString> {
        if (!model)
            return std::nullopt;
        return model->respond(system, user);
    };
    if (recognizer)
        services.languageName = [recognizer](QStringView text) { return Summarizer::languageName(*recognizer, text); };
    return services;
}

SkillBuilder::Services skillBuilderServices(const AppEnvironment& environment)
{
    SkillBuilder::Services builder;
    builder.model = environment.localModel;
    builder.recognizer = environment.languageRecognizer.get();
    builder.clock = environment.clock;
    return builder;
}

CustomToolsCardModel* makeCustomToolsCardModel(LocalModel* model, std::shared_ptr<LanguageRecognizer> recognizer, Clock* clock,
                                               std::function<std::shared_ptr<Database>()> database)
{
    CustomToolsCardModel::Services services;
    services.database = std::move(database);
    services.clock = clock;
    services.runServices = [model, recognizer = std::move(recognizer), clock] { return customToolRunServices(model, recognizer, clock); };
    return new CustomToolsCardModel(std::move(services));
}

} // namespace tavrik
