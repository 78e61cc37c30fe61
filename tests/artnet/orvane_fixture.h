#pragma once

#include "fake_datagram_sender.h"
#include "fake_name_resolver.h"
#include "orvane.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// An Orvane over the recording sender and the scripted resolver. The fakes
// are declared first so that they outlive it.
class OrvaneFixture : public ::testing::Test
{
protected:
    std::ostringstream out;
    artnet::LineLog log { out };
    test_support::FakeDatagramSender datagrams;
    test_support::FakeNameResolver names;
    std::unique_ptr<artnet::Orvane> orvane;

    artnet::Orvane &make(const std::string &ip = "127.0.0.1")
    {
        orvane = std::make_unique<artnet::Orvane>(
            ip, artnet::ARTNET_PORT, datagrams.sender(), names.resolver(), log);
        return *orvane;
    }

    // Read only while no other thread writes to the log.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> found;
        std::istringstream text(out.str());
        for (std::string line; std::getline(text, line);)
            found.push_back(line);
        return found;
    }
};
