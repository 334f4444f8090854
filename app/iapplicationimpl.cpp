/*
 * Empty base constructor and destructor for the application implementations.
 */
#include "app/iapplicationimpl.h"

IApplicationImpl::IApplicationImpl(QObject *parent)
    : QObject(parent)
{}

IApplicationImpl::~IApplicationImpl() = default;
